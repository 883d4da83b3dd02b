#pragma once
// One HTTP (or file://) request, made on the main thread and run by HttpClient's worker: an
// operation (engine/core/Operation.h) whose value is the response.
//
//   auto req = engine::HttpRequest::get("https://example.org/cards.json");
//   req->timeouts(5, 15).send();
//   engine::Result<engine::HttpResponse> got = co_await req;     // inside a frame task
//   if (got) use(got->text()); else report(got.error().why);
//   ...or, without a task: req->onComplete([](engine::HttpRequest& r) { if (r.succeeded()) use(r.text()); });
//
// Completion arrives on the main thread, in the delivery phase of a later frame: then
// isDone() turns true and `completed` (and the onComplete callback) runs once. Every result is
// written there, so reading results on the main thread is always safe; only progress() and
// downloadProgress() follow the transfer live.
//
// Allowed schemes: http, https and file. Redirects (at most 5, or none with
// followRedirects(false)) may only lead to http or https. Certificates are verified. An HTTP status of 400 or more is a failure: error().why
// reads "HTTP 404 Not Found" (error().where is the URL as log lines show it) and no body is
// kept. Bad input (an empty URL, another scheme, invalid timeouts or download path) fails the
// request with a clear error without starting a transfer; that completion, too, arrives on a
// later frame.
//
// cancel() ends the request at once (isDone() turns true, error().why reads "Request
// cancelled") and its callbacks never run. Dropping the last shared_ptr of a request in flight
// cancels it the same way: the worker holds only what it needs, never the request itself.
//
// All members are for the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Operation.h"
#include "engine/net/HttpClient.h"

namespace engine {

class MainThreadQueue;

// What a successful request brought.
struct HttpResponse {
    long responseCode = 0;           // the last HTTP status the server sent (0 for file://)
    std::vector<std::uint8_t> body;  // empty when it was streamed to a file
    // The body was longer than maxBody(): `body` holds its first maxBody bytes, the rest was
    // never read.
    bool truncated = false;
    std::string text() const { return std::string(body.begin(), body.end()); }
};

class HttpRequest : public Operation<HttpResponse>, public std::enable_shared_from_this<HttpRequest> {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    static std::shared_ptr<HttpRequest> get(std::string url);
    // POSTs `fields`, in this order, as an application/x-www-form-urlencoded body.
    static std::shared_ptr<HttpRequest> postForm(std::string url, Fields fields);
    // "a=1&b=x+y": names and values escaped as an HTML form does (space as '+', UTF-8 bytes
    // other than letters, digits and "*-._" as %XX).
    static std::string formEncode(const Fields& fields);
    // Why a GET of `url` is refused before any transfer (empty when it is not).
    static std::string refusal(const std::string& url);
    // A file:// URL is read by this machine; any other is answered by a network peer.
    static bool answersLocally(const std::string& url);
    // %-encodes everything but unreserved characters and "/", so that any folder or file
    // name makes a valid URL path (file:// paths are decoded again when read).
    static std::string encodeUrlPath(const std::string& path);

    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Options, before send(); later calls are ignored with a warning.
    // Fails after `connectSeconds` without a connection (default 10), and when under 1 byte
    // a second arrives for `stallSeconds` (default 30; whole seconds, rounded up).
    HttpRequest& timeouts(double connectSeconds, double stallSeconds);
    // Streams the body into `file` instead of memory: it goes to a temp file beside it that
    // replaces `file` only once the whole transfer succeeded. On failure the temp file is
    // removed and `file` is left as it was. The folder is created when missing.
    HttpRequest& downloadTo(std::filesystem::path file);
    // Fails once `seconds` have gone by since the transfer began, however the bytes come (a
    // server that trickles a byte at a time never stalls).
    HttpRequest& deadline(double seconds);
    // Fails when under `bytesPerSecond` arrive on average over `windowSeconds` (whole seconds,
    // rounded up), once the transfer is under way.
    HttpRequest& minimumRate(double bytesPerSecond, double windowSeconds);
    // followRedirects(false): a redirect is not followed but fails the request ("HTTP 307
    // Temporary Redirect: redirects are not followed"), so that nothing is sent again to
    // where the answer points.
    HttpRequest& followRedirects(bool follow);
    // Reads at most `bytes` of a body kept in memory (at least 1): a longer one ends the
    // transfer there and succeeds with HttpResponse::truncated set.
    HttpRequest& maxBody(std::size_t bytes);
    // Subscribes `callback` to `completed`, with the request: it runs once, on the main thread,
    // when the request completes (not when it is cancelled). Set after completion, it never runs.
    HttpRequest& onComplete(std::function<void(HttpRequest&)> callback);

    // Starts the transfer off the main thread. Only the first call counts. Without a running
    // engine there is no frame to deliver in: the request fails at once and calls nothing back.
    void send();
    void cancel();

    bool isSent() const { return sent_; }
    // The last HTTP status the server sent (0 when none came, and for file://), also when the
    // request failed.
    long responseCode() const { return responseCode_; }
    // The body of a successful request until a task's co_await takes it; empty when it was
    // streamed to a file, when the request failed, and once taken.
    const std::vector<std::uint8_t>& data() const;
    std::string text() const;
    const std::string& url() const { return url_; }
    // 0..1 while the size is known (0 when it is not); 1 once succeeded.
    float downloadProgress() const;

private:
    HttpRequest(std::string url, bool post, std::string body);
    bool optionsOpen(const char* option);
    void complete(HttpClient::Result result);

    std::string url_;
    bool post_ = false;
    std::string postBody_;
    std::filesystem::path downloadTo_;
    double connectSeconds_ = 10;
    double stallSeconds_ = 30;
    double deadlineSeconds_ = 0;
    double minBytesPerSecond_ = 0;
    double rateWindowSeconds_ = 0;
    bool followRedirects_ = true;
    std::size_t maxBody_ = 0;
    std::string optionError_;  // bad options, reported on send()
    std::shared_ptr<HttpClient::Control> control_;

    bool sent_ = false;
    long responseCode_ = 0;
};

}  // namespace engine
