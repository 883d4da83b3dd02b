#pragma once
// The worker behind HttpRequest: one thread driving one libcurl multi handle, so any number
// of transfers run at once without a thread each and nothing ever blocks the main thread.
//
// Whoever starts a transfer (HttpRequest on the main thread, the download service from
// anywhere) hands over a Job (a copy of everything the transfer needs); from then on the
// worker alone touches the transfer's state. A body with an expected MD5 is hashed as it
// arrives (a large one on the engine's workers); a download is written to an
// AtomicFile::StagedWrite beside its file and
// committed only when the whole body (and its MD5) is right. When a transfer ends the worker
// calls the job's `finished` with the Result (on its own thread, or on the worker that hashed
// the body's last piece); HttpRequest posts that into
// the main thread queue. A job whose Control is cancelled is dropped as soon as the worker
// sees it (woken at once, and the transfer's progress callback aborts it as well): `finished`
// is never called for it and a half-downloaded temp file is removed.
//
// file:// URLs are read by curl on the worker in one go (they must name a regular file), so
// other transfers pause while a local file is read.
//
// One client serves the whole process (shared()). curl_global_init runs once, before the
// first client exists. At exit the client aborts whatever is still running, without calling
// back.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct OperationShared;
class Workers;

class HttpClient {
public:
    // Shared between the request (main thread) and the worker; atomics only.
    struct Control {
        std::atomic<bool> cancelled{false};
        std::atomic<std::int64_t> received{0};  // body bytes so far
        std::atomic<std::int64_t> expected{0};  // body size, 0 while unknown
        // When set, receives the fraction of the body that has arrived (an operation's progress).
        std::shared_ptr<OperationShared> operation;
    };

    struct Result {
        long responseCode = 0;  // the last status the server sent (0: none, and for file://)
        std::string error;      // empty on success
        std::vector<std::uint8_t> body;  // empty when streamed to a file or failed
        bool truncated = false;          // the body was cut at the job's maxBody
    };

    struct Job {
        std::string url;
        bool post = false;
        std::string postBody;  // sent as application/x-www-form-urlencoded
        std::filesystem::path downloadTo;  // empty: keep the body in memory
        double connectSeconds = 10;
        long stallSeconds = 30;  // under 1 byte/s for this long ends the transfer
        // The whole transfer ends after this long, however the bytes come (0: no deadline).
        double deadlineSeconds = 0;
        // Under this many bytes a second, on average over rateWindowSeconds, ends the transfer
        // (0: only the stall check).
        long minBytesPerSecond = 0;
        long rateWindowSeconds = 0;
        // Redirects followed at most; 0: a redirect fails the transfer instead.
        long maxRedirects = 5;
        // A body kept in memory ends here (0: kMaxMemoryBody, and past it the transfer fails):
        // the transfer stops and succeeds with its first maxBody bytes, marked truncated.
        std::size_t maxBody = 0;
        std::string userAgent;
        // When set (32 lowercase hex digits), the body is hashed as it arrives and must have
        // this MD5, or the transfer fails and a download's file is left as it was. What lies
        // beyond the body's first MiB is hashed on `hashOn` (when given), alongside the
        // transfer, which waits only while more than a few MiB are still to be hashed.
        std::string expectMd5;
        std::shared_ptr<Workers> hashOn;
        // A download is synced to disk before it replaces its file; false leaves that to the
        // caller (one AtomicFile::syncFileSystem after many files).
        bool syncToDisk = true;
        std::shared_ptr<Control> control;
        // Called on the client's thread, or on the worker that hashed the body's last piece.
        std::function<void(Result)> finished;
    };

    // A body kept in memory may not grow beyond this; larger ones belong in downloadTo().
    static constexpr std::size_t kMaxMemoryBody = 256u * 1024u * 1024u;

    static HttpClient& shared();
    // The User-Agent requests send ("ostrel-ar/" + the app version; the engine sets it).
    static std::string userAgent();
    static void userAgent(std::string value);
    // A file of certificate authorities every HTTPS request trusts instead of the system's
    // (a content server or backend with a private authority); empty: the system's. The engine
    // takes it from the deployment setting "caBundle".
    static std::string caBundle();
    static void caBundle(std::string path);
    // Wakes the shared client (if it still exists) so it drops cancelled jobs at once.
    static void wakeShared();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Thread-safe.
    void start(Job job);
    void wake();

private:
    struct State;
    void run();

    std::unique_ptr<State> state_;
};

}  // namespace engine
