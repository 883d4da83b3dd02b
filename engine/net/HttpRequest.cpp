/*
 * Builds an HTTP, HTTPS or file request, checks it, and hands it to the shared HttpClient as a
 * self-contained Job. Setters record options or a pending error until send(), which turns either
 * an error or a finished transfer into a Result posted to the main thread queue. There complete()
 * stores the status and finishes the operation, so a refused request and a real transfer end by
 * the same path. The request and the worker share just the Control block, which carries progress
 * one way and cancellation the other.
 */
#include "engine/net/HttpRequest.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"

namespace engine {

namespace {

constexpr double kMaxConnectSeconds = 3600;
// Also the upper limit for deadline() and for the window of minimumRate(), not just for the stall
// time.
constexpr double kMaxStallSeconds = 86400;

// A URL as error texts and log lines show it: at most 200 characters, control characters
// as '?', so a bad URL can never break a log line.
std::string shown(const std::string& url) {
    std::string out = url.substr(0, 200);
    if (url.size() > 200) out.append("...");
    for (char& c : out) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
        // UTF-8 text would turn into '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return out;
}

// A URL as log lines show it: no user name or password, query or fragment.
std::string forLog(const std::string& url) {
    // The query goes first, so that a '/' or '@' inside it cannot be taken for part of the host
    // below.
    std::string out = url.substr(0, url.find_first_of("?#"));
    auto hostAt = out.find("://");
    if (hostAt != std::string::npos) {
        hostAt += 3;
        auto pathAt = out.find('/', hostAt);
        auto at = out.find('@', hostAt);
        if (at != std::string::npos && (pathAt == std::string::npos || at < pathAt)) out.erase(hostAt, at + 1 - hostAt);
    }
    return shown(out);
}

// The scheme in lower case ("" when the URL has none).
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
        // Upper case letters come before lower case ones in ASCII, so a letter up to 'Z' is upper
        // case.
        scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

// Why this request cannot start (empty when it can).
std::string whyRefused(const std::string& url, bool post) {
    if (url.empty()) return "Empty URL";
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return "URL contains control characters: " + shown(url);
    }
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return "URL has no scheme (http://, https:// or file://): " + shown(url);
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        return "Unsupported URL scheme \"" + scheme + "\": only http, https and file are allowed";
    }
    if (post && scheme == "file") return "A form can only be posted to an http or https URL: " + shown(url);
    return {};
}

}  // namespace

HttpRequest::HttpRequest(std::string url, bool post, std::string body)
    : Operation<HttpResponse>((post ? "POST " : "GET ") + forLog(url)), url_(std::move(url)), post_(post),
      postBody_(std::move(body)) {}

HttpRequest::~HttpRequest() {
    // Only a transfer in flight needs stopping. A result already in the queue finds its weak
    // pointer expired and is dropped.
    if (sent_ && !isDone() && control_) {
        control_->cancelled.store(true);
        HttpClient::wakeShared();
    }
}

std::shared_ptr<HttpRequest> HttpRequest::get(std::string url) {
    // The constructor is private, which rules out make_shared. The request must be owned by a
    // shared_ptr, because send() relies on weak_from_this().
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url), false, {}));
}

std::shared_ptr<HttpRequest> HttpRequest::postForm(std::string url, Fields fields) {
    return std::shared_ptr<HttpRequest>(new HttpRequest(std::move(url), true, formEncode(fields)));
}

// '&' and '=' inside names and values are escaped, so the separators stay unambiguous: the field
// "q" with value "a b&c" becomes "q=a+b%26c".
std::string HttpRequest::formEncode(const Fields& fields) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    auto escape = [&out](const std::string& text) {
        // Unsigned, so that c >> 4 stays within 0..15 as an index into hex.
        for (unsigned char c : text) {
            bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                        c == '-' || c == '.' || c == '_';
            if (keep) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0x0f];
            }
        }
    };
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        escape(name);
        out += '=';
        escape(value);
    }
    return out;
}

std::string HttpRequest::refusal(const std::string& url) { return whyRefused(url, false); }

bool HttpRequest::answersLocally(const std::string& url) { return schemeOf(url) == "file"; }

// Shared gate of the setters. It also closes once the request is done without having been sent, as
// after an early cancel().
bool HttpRequest::optionsOpen(const char* option) {
    if (!sent_ && !isDone()) return true;
    Log::Warning("HttpRequest: {0}() after send() is ignored (\"{1}\")", option, forLog(url_));
    return false;
}

HttpRequest& HttpRequest::timeouts(double connectSeconds, double stallSeconds) {
    if (!optionsOpen("timeouts")) return *this;
    // Written as a negated range so that NaN, which fails every comparison, is refused too. An
    // error stored here survives later valid calls and makes send() fail the request; a later bad
    // option replaces it.
    if (!(connectSeconds > 0 && connectSeconds <= kMaxConnectSeconds) ||
        !(stallSeconds > 0 && stallSeconds <= kMaxStallSeconds)) {
        optionError_ = Log::format(
            "Invalid timeouts: {0} s to connect and {1} s of stall (the first must be above 0 and at most {2}, "
            "the second above 0 and at most {3})",
            connectSeconds, stallSeconds, kMaxConnectSeconds, kMaxStallSeconds);
        return *this;
    }
    connectSeconds_ = connectSeconds;
    stallSeconds_ = stallSeconds;
    return *this;
}

HttpRequest& HttpRequest::deadline(double seconds) {
    if (!optionsOpen("deadline")) return *this;
    if (!(seconds > 0 && seconds <= kMaxStallSeconds)) {
        optionError_ = Log::format("Invalid deadline: {0} s (above 0 and at most {1})", seconds, kMaxStallSeconds);
        return *this;
    }
    deadlineSeconds_ = seconds;
    return *this;
}

HttpRequest& HttpRequest::minimumRate(double bytesPerSecond, double windowSeconds) {
    if (!optionsOpen("minimumRate")) return *this;
    // A rate of 0 is accepted and leaves just the stall check, but the window must be above 0 even
    // then.
    if (!(bytesPerSecond >= 0 && bytesPerSecond <= 1e9) || !(windowSeconds > 0 && windowSeconds <= kMaxStallSeconds)) {
        optionError_ = Log::format("Invalid minimum rate: {0} bytes a second over {1} s", bytesPerSecond, windowSeconds);
        return *this;
    }
    minBytesPerSecond_ = bytesPerSecond;
    rateWindowSeconds_ = windowSeconds;
    return *this;
}

HttpRequest& HttpRequest::followRedirects(bool follow) {
    if (optionsOpen("followRedirects")) followRedirects_ = follow;
    return *this;
}

HttpRequest& HttpRequest::maxBody(std::size_t bytes) {
    if (!optionsOpen("maxBody")) return *this;
    // 0 is refused because in a Job it means the default limit, not an empty body.
    if (bytes == 0 || bytes > HttpClient::kMaxMemoryBody) {
        optionError_ = Log::format("Invalid body limit: {0} bytes (from 1 to {1})", bytes, HttpClient::kMaxMemoryBody);
        return *this;
    }
    maxBody_ = bytes;
    return *this;
}

HttpRequest& HttpRequest::downloadTo(std::filesystem::path file) {
    if (!optionsOpen("downloadTo")) return *this;
    auto name = file.filename();
    // A path ending in a separator, such as "dir/", has an empty file name and is caught here.
    if (name.empty() || name == "." || name == "..") {
        optionError_ = "Cannot download to \"" + file.string() + "\": not a file name";
        return *this;
    }
    downloadTo_ = std::move(file);
    return *this;
}

HttpRequest& HttpRequest::onComplete(std::function<void(HttpRequest&)> callback) {
    if (!isDone() && callback) {
        // The cast holds because the operation that fires `completed` is this very HttpRequest.
        completed.add([callback = std::move(callback)](Operation<HttpResponse>& done) {
            callback(static_cast<HttpRequest&>(done));
        });
    }
    return *this;
}

const std::vector<std::uint8_t>& HttpRequest::data() const {
    // Gives callers a valid reference when there is no response to refer to.
    static const std::vector<std::uint8_t> none;
    const HttpResponse* response = valueIfThere();
    return response ? response->body : none;
}

std::string HttpRequest::text() const {
    const auto& body = data();
    return std::string(body.begin(), body.end());
}

void HttpRequest::send() {
    if (sent_ || isDone()) {
        if (sent_) Log::Warning("HttpRequest: send() called again for \"{0}\"; ignored", forLog(url_));
        return;
    }
    // Set before anything can fail, so that every later send() is ignored and the options are
    // closed.
    sent_ = true;
    std::shared_ptr<MainThreadQueue> queue = MainThreadQueue::current();
    if (!queue) {
        abandon(Error(forLog(url_), "No engine is running to deliver the result"));
        Log::Error("HTTP request \"{0}\" not sent: {1}", forLog(url_), error().why);
        return;
    }
    control_ = std::make_shared<HttpClient::Control>();
    // Lets the worker report progress to the operation without holding the request itself.
    control_->operation = shared();
    std::weak_ptr<HttpRequest> weak = weak_from_this();
    // Runs on the worker (or right here for a refused request): the result reaches the
    // request only through the queue, and only while the request still exists.
    // The result is promised to the queue until it is posted (or the job is dropped).
    const Promised kind = answersLocally(url_) ? Promised::Local : Promised::Remote;
    // The post comes before the promise is released; the other way round, the queue would for a
    // moment know of neither. The result is moved along, so a large body is not copied.
    auto finished = [queue, weak, promise = queue->expectPost(kind)](HttpClient::Result result) mutable {
        queue->post([weak, result = std::move(result)]() mutable {
            if (auto self = weak.lock()) self->complete(std::move(result));
        });
        promise.reset();
    };

    // A bad option is reported ahead of a bad URL. Either one goes through `finished`, so
    // callbacks never run inside send().
    std::string problem = optionError_.empty() ? whyRefused(url_, post_) : optionError_;
    if (!problem.empty()) {
        HttpClient::Result result;
        result.error = std::move(problem);
        finished(std::move(result));
        return;
    }
    HttpClient::Job job;
    job.url = url_;
    job.post = post_;
    job.postBody = postBody_;
    job.downloadTo = downloadTo_;
    job.connectSeconds = connectSeconds_;
    // Rounded up because the job takes whole seconds: 0.4 becomes 1 where a plain cast would give
    // 0. The same holds for the rate, where 0 would switch the check off.
    job.stallSeconds = static_cast<long>(std::ceil(stallSeconds_));
    job.deadlineSeconds = deadlineSeconds_;
    job.minBytesPerSecond = static_cast<long>(std::ceil(minBytesPerSecond_));
    job.rateWindowSeconds = static_cast<long>(std::ceil(rateWindowSeconds_));
    job.maxRedirects = followRedirects_ ? 5 : 0;
    job.maxBody = maxBody_;
    job.userAgent = HttpClient::userAgent();
    job.control = control_;
    job.finished = std::move(finished);
    HttpClient::shared().start(std::move(job));
}

void HttpRequest::cancel() {
    if (isDone()) return;
    // Marks the request done first, so a result already queued is ignored by complete(). Before
    // send() there is no control yet, and this alone ends the request.
    abandon(Error(forLog(url_), "Request cancelled"));
    if (control_) {
        control_->cancelled.store(true);
        HttpClient::wakeShared();
    }
}

float HttpRequest::downloadProgress() const {
    // Covers bodies whose size was never known, which would otherwise stay at 0 after success.
    if (succeeded()) return 1.0f;
    if (!control_) return 0.0f;
    auto expected = control_->expected.load();
    // 0 means the size is unknown, and the division below needs a positive one. With 50 of 200
    // bytes received the result is 0.25.
    if (expected <= 0) return 0.0f;
    return std::clamp(static_cast<float>(control_->received.load()) / static_cast<float>(expected), 0.0f, 1.0f);
}

void HttpRequest::complete(HttpClient::Result result) {
    if (isDone()) return;  // cancelled meanwhile
    // Stored before finish(), so that callbacks can read the status, after a failure as well.
    responseCode_ = result.responseCode;
    if (!result.error.empty()) {
        Log::Warning("HTTP request \"{0}\" failed: {1}", forLog(url_), result.error);
        finish(Error(forLog(url_), std::move(result.error)));
        return;
    }
    finish(HttpResponse{result.responseCode, std::move(result.body), result.truncated});
}

// Unlike formEncode(), a space becomes "%20" and '/' is kept: "a b/c" gives "a%20b/c". '%' is
// escaped as well, so a path must be passed in unencoded or it ends up encoded twice.
std::string HttpRequest::encodeUrlPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace engine
