#pragma once
// A GET for a chain of work that stays off the main thread (worker jobs that start transfers,
// transfers whose end starts the next job): started from any thread, its end goes to
// `finished` on one of the HTTP client's threads instead of through the main thread, so no
// step of the chain waits for a frame. Everything else is as for HttpRequest: the URL is
// checked the same way (a refused one ends at once, on the calling thread), redirects,
// certificates, time-outs and "HTTP 404 Not Found" errors are the same, and a download goes to
// a temp file that replaces `downloadTo` only when the whole transfer (and its MD5, when one
// is expected) is right.
//
//   engine::HttpFetch fetch;
//   fetch.url = url;
//   fetch.downloadTo = file;
//   fetch.expectMd5 = md5;
//   auto control = fetch.start([](engine::HttpClient::Result r) { ... });   // any thread
//   control->cancelled = true;                                             // drop it
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/HttpClient.h"

namespace engine {

struct HttpFetch {
    std::string url;
    std::filesystem::path downloadTo;  // empty: the body is kept in memory
    std::string expectMd5;             // see HttpClient::Job
    bool syncToDisk = true;            // see HttpClient::Job
    double connectSeconds = 10;
    double stallSeconds = 30;

    // Starts the transfer. Setting the returned control's `cancelled` (then waking the shared
    // client) drops it: `finished` never runs.
    std::shared_ptr<HttpClient::Control> start(std::function<void(HttpClient::Result)> finished) const;
    // Cancels a transfer started by start().
    static void cancel(const std::shared_ptr<HttpClient::Control>& control);
};

}  // namespace engine
