#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "engine/core/AtomicFile.h"
#include "engine/core/Crypto.h"
#include "engine/core/Log.h"
#include "engine/core/Operation.h"
#include "engine/core/Workers.h"

namespace engine {

namespace {

std::atomic<HttpClient*> sharedClient{nullptr};

// Standard reason phrases; a server's own phrase is used only for codes missing here.
std::string_view standardReason(long code) {
    switch (code) {
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 507: return "Insufficient Storage";
        case 511: return "Network Authentication Required";
        default: return {};
    }
}

std::string statusText(long code, const std::string& serverReason) {
    std::string text = "HTTP " + std::to_string(code);
    std::string_view phrase = standardReason(code);
    if (phrase.empty()) phrase = serverReason;
    if (!phrase.empty()) {
        text += ' ';
        text += phrase;
    }
    return text;
}

// The receive buffer of downloads (curl's default is 16 KiB).
constexpr long kDownloadBufferBytes = 256L * 1024;
// The first part of a body is hashed on the transfer thread (small files never leave it).
constexpr std::size_t kInlineDigestBytes = std::size_t{1} << 20;

// The MD5 of a body too large to hash on the transfer thread: its pieces are hashed in order by
// one job at a time on the engine's workers, alongside the transfer, which waits only while
// more than kMaxQueued bytes are still to be hashed (so memory stays flat however fast the
// network is). The end of the transfer runs once the last piece is hashed, on that worker.
class DigestPipe : public std::enable_shared_from_this<DigestPipe> {
public:
    static constexpr std::size_t kMaxQueued = std::size_t{8} << 20;

    DigestPipe(std::shared_ptr<Workers> workers, Md5 sofar) : workers_(std::move(workers)), md5_(std::move(sofar)) {}

    // Queues a piece (the transfer's thread); false when the workers take no more jobs.
    bool push(const char* data, std::size_t n) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return refused_ || queued_ < kMaxQueued; });
        if (refused_) return false;
        pieces_.emplace_back(data, data + n);
        queued_ += n;
        return schedule(lock);
    }
    // Runs `end` with the digest once every piece pushed so far is hashed (on this thread when
    // that is now, else on the worker that hashes the last one); false when it cannot.
    bool close(std::function<void(std::string)> end) {
        std::unique_lock lock(mutex_);
        if (refused_) return false;
        end_ = std::move(end);
        if (draining_) return true;
        auto finish = std::move(end_);
        lock.unlock();
        finish(md5_.hexDigest());
        return true;
    }

private:
    // Under the lock: makes sure a job hashes the queue.
    bool schedule(std::unique_lock<std::mutex>& lock) {
        if (draining_) return true;
        draining_ = true;
        lock.unlock();
        auto self = shared_from_this();
        // Run to its end: the transfer (and its end) waits for it, whoever holds the operation.
        auto job = workers_->runToEnd("hash of a download", [self] { self->drain(); });
        lock.lock();
        if (job->failed()) {  // the workers have shut down
            draining_ = false;
            refused_ = true;
            room_.notify_all();
            return false;
        }
        return true;
    }
    void drain() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pieces_.empty()) {
                draining_ = false;
                room_.notify_all();
                if (!end_) return;
                auto finish = std::move(end_);
                end_ = nullptr;
                lock.unlock();
                finish(md5_.hexDigest());
                return;
            }
            std::deque<std::vector<std::uint8_t>> pieces;
            pieces.swap(pieces_);
            lock.unlock();
            std::size_t hashed = 0;
            for (const auto& piece : pieces) {
                md5_.update(piece.data(), piece.size());
                hashed += piece.size();
            }
            lock.lock();
            queued_ -= hashed;
            room_.notify_all();
        }
    }

    std::shared_ptr<Workers> workers_;
    Md5 md5_;  // only the job that drains (one at a time) and close() once drained touch it
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<std::vector<std::uint8_t>> pieces_;
    std::size_t queued_ = 0;
    bool draining_ = false;  // a job is queued or hashing
    bool refused_ = false;   // the workers took no job: the rest is hashed here
    std::function<void(std::string)> end_;
};

// The worker's own state of one transfer; only the worker thread touches it.
struct Transfer {
    HttpClient::Job job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::vector<std::uint8_t> body;
    std::optional<AtomicFile::StagedWrite> file;  // a download's temp file, until it is committed
    std::string localError;  // our own reason for an abort; preferred over curl's text
    std::string statusReason;
    bool truncated = false;  // the body reached job.maxBody and the transfer was stopped there
    std::optional<Md5> md5;  // with job.expectMd5: the body so far (its first part)
    std::size_t hashed = 0;
    std::shared_ptr<DigestPipe> pipe;  // the rest, on the workers (job.hashOn)
    curl_off_t lastReceived = -1;      // the stall check's last count, and when it grew
    std::chrono::steady_clock::time_point lastByteAt;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { releaseHandle(); }

    void releaseHandle() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        easy = nullptr;
        headers = nullptr;
    }

    // Feeds a piece of the body to its MD5, when one is expected: the first MiB on this thread,
    // the rest (with job.hashOn) on the workers while the transfer goes on.
    void digest(const char* data, std::size_t n) {
        if (!md5) return;
        if (!pipe && (hashed + n <= kInlineDigestBytes || !job.hashOn)) {
            md5->update(data, n);
            hashed += n;
            return;
        }
        if (!pipe) pipe = std::make_shared<DigestPipe>(job.hashOn, std::move(*md5));
        if (!pipe->push(data, n)) {
            localError = "Cannot hash the download: the engine's workers have shut down";
        }
    }

    bool cancelled() const { return job.control->cancelled.load(); }
};

std::string sanitizedReason(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n') break;
        if (c >= 0x20 && c < 0x7f) out += c;
        if (out.size() >= 64) break;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // Every status line (after a redirect or a 100 Continue) replaces the previous one.
    if (line.starts_with("HTTP/")) {
        t.statusReason.clear();
        auto codeAt = line.find(' ');
        if (codeAt != std::string_view::npos) {
            auto reasonAt = line.find(' ', codeAt + 1);
            if (reasonAt != std::string_view::npos) t.statusReason = sanitizedReason(line.substr(reasonAt + 1));
        }
    }
    return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 400) return n;  // an error page is not the body that was asked for
    if (code >= 300 && code < 400 && t.job.maxRedirects == 0) return n;  // nor a redirect not followed
    if (t.file) {
        try {
            t.file->append(std::string_view(data, n));
        } catch (const std::exception& e) {
            t.localError = e.what();
            return 0;
        }
        t.digest(data, n);
        return t.localError.empty() ? n : 0;
    }
    if (t.job.maxBody > 0 && t.body.size() + n > t.job.maxBody) {
        const std::size_t room = t.job.maxBody - t.body.size();
        t.body.insert(t.body.end(), reinterpret_cast<const std::uint8_t*>(data),
                      reinterpret_cast<const std::uint8_t*>(data) + room);
        t.truncated = true;
        return 0;  // ends the transfer; finish() takes it as a success
    }
    if (t.body.size() + n > HttpClient::kMaxMemoryBody) {
        t.localError = "Response body larger than " + std::to_string(HttpClient::kMaxMemoryBody / (1024 * 1024)) +
                       " MiB; download it to a file instead";
        return 0;
    }
    t.body.insert(t.body.end(), reinterpret_cast<const std::uint8_t*>(data),
                  reinterpret_cast<const std::uint8_t*>(data) + n);
    t.digest(data, n);
    return n;
}

int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    auto& control = *t.job.control;
    if (control.cancelled.load()) return 1;  // aborts the transfer
    control.received.store(downloaded);
    control.expected.store(downloadTotal);
    if (control.operation && downloadTotal > 0) {
        control.operation->report(static_cast<double>(downloaded) / static_cast<double>(downloadTotal));
    }
    // A stall is a stretch without a byte once the request is under way (curl's own speed
    // check averages over several seconds, so after a burst it would wait that much longer).
    // Until then (connecting, on a new or a reused connection) the connect time-out holds.
    const auto now = std::chrono::steady_clock::now();
    curl_off_t underWay = 0;
    curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &underWay);
    if (downloaded != t.lastReceived || underWay == 0) {
        t.lastReceived = downloaded;
        t.lastByteAt = now;
    } else if (now - t.lastByteAt >= std::chrono::seconds(t.job.stallSeconds)) {
        t.localError = "Operation too slow: no data for " + std::to_string(t.job.stallSeconds) + " seconds";
        return 1;
    }
    return 0;
}

// Opens the download's temp file beside its target (AtomicFile's own temp files, so that
// AtomicFile::removeStaleTemps clears what a killed process left).
std::string openTemp(Transfer& t) {
    try {
        t.file.emplace(t.job.downloadTo, false,
                       t.job.syncToDisk ? AtomicFile::Sync::Durable : AtomicFile::Sync::ByCaller);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A file:// URL must name a regular file: a folder would read as an empty success, and a
// pipe or device could block the worker or never end. Missing files are left to curl, which
// reports them.
std::string checkLocalFile(const std::string& url) {
    // Only file URLs need a look (the scheme has been checked before a job is made).
    const std::string_view given = std::string_view(url).substr(0, url.find(':'));
    if (given.size() != 4 || (given[0] | 0x20) != 'f' || (given[1] | 0x20) != 'i' || (given[2] | 0x20) != 'l' ||
        (given[3] | 0x20) != 'e') {
        return {};
    }
    CURLU* parsed = curl_url();
    if (!parsed) return "Cannot start a transfer: libcurl is out of memory";
    std::string problem;
    char* scheme = nullptr;
    char* path = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string_view(scheme) == "file" &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        std::string encoded = path;
        curl_free(path);
        path = nullptr;
        if (encoded.find("%00") != std::string::npos) {
            problem = "File URL contains a NUL byte";
        } else if (curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK) {
            struct stat info {};
            if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) problem = std::string("Not a regular file: ") + path;
        }
    }
    curl_free(scheme);
    curl_free(path);
    curl_url_cleanup(parsed);
    return problem;
}

std::string setUp(Transfer& t) {
    if (auto problem = checkLocalFile(t.job.url); !problem.empty()) return problem;
    t.easy = curl_easy_init();
    if (!t.easy) return "Cannot start a transfer: libcurl is out of memory";
    if (!t.job.expectMd5.empty()) t.md5.emplace();
    if (!t.job.downloadTo.empty()) {
        if (auto problem = openTemp(t); !problem.empty()) return problem;
        if (curl_easy_setopt(t.easy, CURLOPT_BUFFERSIZE, kDownloadBufferBytes) != CURLE_OK) {
            return "Cannot set up the transfer: libcurl refused its buffer size";
        }
    }
    const HttpClient::Job& job = t.job;
    CURLcode failed = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (failed != CURLE_OK) return;
        failed = curl_easy_setopt(t.easy, option, value);
    };
    set(CURLOPT_URL, job.url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&t));
    set(CURLOPT_ERRORBUFFER, t.errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https,file");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, job.maxRedirects > 0 ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, job.maxRedirects);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string authorities = HttpClient::caBundle();
    if (!authorities.empty()) set(CURLOPT_CAINFO, authorities.c_str());
    // At least 1 ms: 0 would mean curl's own default.
    set(CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(job.connectSeconds * 1000.0 + 0.5)));
    if (job.minBytesPerSecond > 0 && job.rateWindowSeconds > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, job.minBytesPerSecond);
        set(CURLOPT_LOW_SPEED_TIME, job.rateWindowSeconds);
    } else {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, job.stallSeconds);
    }
    if (job.deadlineSeconds > 0) set(CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(job.deadlineSeconds * 1000.0 + 0.5)));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
    if (!job.userAgent.empty()) set(CURLOPT_USERAGENT, job.userAgent.c_str());
    if (job.post) {
        t.headers = curl_slist_append(t.headers, "Content-Type: application/x-www-form-urlencoded");
        if (t.headers) t.headers = curl_slist_append(t.headers, "Expect:");  // send the body at once
        if (!t.headers) return "Cannot start a transfer: libcurl is out of memory";
        set(CURLOPT_HTTPHEADER, t.headers);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.postBody.size()));
        set(CURLOPT_COPYPOSTFIELDS, job.postBody.c_str());
    }
    if (failed != CURLE_OK) return std::string("Cannot set up the transfer: ") + curl_easy_strerror(failed);
    return {};
}

std::string transportError(const Transfer& t, CURLcode code) {
    if (!t.localError.empty()) return t.localError;
    std::string text = t.errorBuffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = curl_easy_strerror(code);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';  // may quote what a server sent
    }
    return text;
}

void deliver(Transfer& t, HttpClient::Result result) {
    if (t.cancelled() || !t.job.finished) return;
    try {
        t.job.finished(std::move(result));
    } catch (...) {
        // Out of memory while handing over: the request stays unfinished; the worker lives on.
    }
}

// The end of a transfer whose body (when an MD5 is expected) has been hashed: the digest is
// checked, a download moved into place, and the result delivered.
void complete(Transfer& t, HttpClient::Result result, const std::string& digest) {
    if (t.cancelled()) return;
    if (result.error.empty() && t.md5 && digest != t.job.expectMd5) {
        result.error = "MD5 " + digest + " of the body is not the expected " + t.job.expectMd5;
    }
    if (result.error.empty() && t.file) {
        try {
            t.file->commit();
        } catch (const std::exception& e) {
            result.error = e.what();
        }
    } else if (result.error.empty()) {
        result.body = std::move(t.body);
    }
    if (!result.error.empty()) {
        result.body.clear();
        t.file.reset();  // the temp file is gone before anyone hears of the failure
    }
    deliver(t, std::move(result));
}

void finish(std::unique_ptr<Transfer> t, CURLcode code) {
    HttpClient::Result result;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &result.responseCode);
    if (t->cancelled()) return;
    if (code == CURLE_WRITE_ERROR && t->truncated) code = CURLE_OK;  // stopped at the body limit
    result.truncated = t->truncated;
    if (code == CURLE_OPERATION_TIMEDOUT && t->job.deadlineSeconds > 0 && t->localError.empty()) {
        curl_off_t got = 0;
        curl_easy_getinfo(t->easy, CURLINFO_SIZE_DOWNLOAD_T, &got);
        curl_off_t elapsed = 0;
        curl_easy_getinfo(t->easy, CURLINFO_TOTAL_TIME_T, &elapsed);
        if (static_cast<double>(elapsed) >= t->job.deadlineSeconds * 1e6 * 0.99) {
            t->localError = Log::format("Not done within its deadline of {0} seconds ({1} bytes received)",
                                        t->job.deadlineSeconds, static_cast<std::int64_t>(got));
        }
    }
    if (code != CURLE_OK) {
        result.error = transportError(*t, code);
    } else if (result.responseCode >= 400) {
        result.error = statusText(result.responseCode, t->statusReason);
    } else if (result.responseCode >= 300 && t->job.maxRedirects == 0) {
        result.error = statusText(result.responseCode, t->statusReason) + ": redirects are not followed";
    }
    if (!result.error.empty() || !t->md5) return complete(*t, std::move(result), {});
    if (!t->pipe) return complete(*t, std::move(result), t->md5->hexDigest());
    // The rest of the body may still be being hashed: the end waits for it, off this thread.
    t->releaseHandle();
    std::shared_ptr<Transfer> held(std::move(t));
    auto pipe = held->pipe;
    if (!pipe->close([held, result](std::string digest) mutable { complete(*held, std::move(result), digest); })) {
        result.error = "Cannot hash the download: the engine's workers have shut down";
        complete(*held, std::move(result), {});
    }
}

}  // namespace

struct HttpClient::State {
    CURLM* multi = nullptr;
    std::string broken;  // why no transfer can run, when libcurl failed to start
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::vector<Job> pending;
    bool stopping = false;
    std::thread thread;
};

namespace {
// A text every request reads (on the HTTP thread) and the engine sets (on the main thread).
class SharedText {
public:
    explicit SharedText(std::string value) : value_(std::move(value)) {}
    std::string get() {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::string value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    std::string value_;
};
SharedText userAgentText("ostrel-ar");
SharedText caBundlePath("");
}  // namespace

std::string HttpClient::userAgent() { return userAgentText.get(); }
void HttpClient::userAgent(std::string value) { userAgentText.set(std::move(value)); }
std::string HttpClient::caBundle() { return caBundlePath.get(); }
void HttpClient::caBundle(std::string path) { caBundlePath.set(std::move(path)); }

HttpClient& HttpClient::shared() {
    static struct Holder {
        HttpClient client;
        Holder() { sharedClient.store(&client); }
        ~Holder() { sharedClient.store(nullptr); }
    } holder;
    return holder.client;
}

void HttpClient::wakeShared() {
    if (HttpClient* client = sharedClient.load()) client->wake();
}

HttpClient::HttpClient() : state_(std::make_unique<State>()) {
    static std::once_flag globalInit;
    static CURLcode globalResult = CURLE_OK;
    // Never paired with curl_global_cleanup: that is not thread-safe, and the process may
    // still hold easy handles elsewhere when clients go away.
    std::call_once(globalInit, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (globalResult != CURLE_OK) {
        state_->broken = std::string("libcurl could not start: ") + curl_easy_strerror(globalResult);
        return;
    }
    state_->multi = curl_multi_init();
    if (!state_->multi) {
        state_->broken = "libcurl could not start: out of memory";
        return;
    }
    state_->thread = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wakeUp.notify_all();
    if (state_->multi) curl_multi_wakeup(state_->multi);
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->multi) curl_multi_cleanup(state_->multi);
}

void HttpClient::start(Job job) {
    if (!job.control) job.control = std::make_shared<Control>();
    if (!state_->broken.empty()) {
        Result result;
        result.error = state_->broken;
        if (job.finished) job.finished(std::move(result));
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->pending.push_back(std::move(job));
    }
    wake();
}

void HttpClient::wake() {
    state_->wakeUp.notify_all();
    if (state_->multi) curl_multi_wakeup(state_->multi);
}

void HttpClient::run() {
    State& s = *state_;
    std::vector<std::unique_ptr<Transfer>> active;
    auto drop = [&](std::size_t i) {
        curl_multi_remove_handle(s.multi, active[i]->easy);
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));  // removes a temp file
    };
    for (;;) {
        std::vector<Job> incoming;
        {
            std::unique_lock lock(s.mutex);
            if (active.empty()) s.wakeUp.wait(lock, [&] { return s.stopping || !s.pending.empty(); });
            if (s.stopping) break;
            incoming.swap(s.pending);
        }
        for (auto& job : incoming) {
            auto t = std::make_unique<Transfer>();
            t->job = std::move(job);
            std::string problem = setUp(*t);
            if (problem.empty() && curl_multi_add_handle(s.multi, t->easy) != CURLM_OK) {
                problem = "Cannot start a transfer: libcurl refused it";
            }
            if (!problem.empty()) {
                Result result;
                result.error = std::move(problem);
                deliver(*t, std::move(result));
                continue;
            }
            active.push_back(std::move(t));
        }
        // Released requests go at once, without waiting for their next progress call.
        for (std::size_t i = active.size(); i-- > 0;) {
            if (active[i]->cancelled()) drop(i);
        }
        if (active.empty()) continue;

        int running = 0;
        curl_multi_perform(s.multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(s.multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            for (std::size_t i = 0; i < active.size(); ++i) {
                if (active[i]->easy != easy) continue;
                curl_multi_remove_handle(s.multi, easy);
                std::unique_ptr<Transfer> done = std::move(active[i]);
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
                finish(std::move(done), code);
                break;
            }
        }
        // Returns on socket activity, a wake-up, curl's next timer, or after a second.
        if (!active.empty()) curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down: whatever still runs is aborted without a call back.
    for (std::size_t i = active.size(); i-- > 0;) drop(i);
}

}  // namespace engine
