/*
 * Checks a GET described by plain fields and hands it to the shared HttpClient as a job, returning
 * the control that can cancel it. A refused request calls `finished` before start() returns, so
 * callers must not hold a lock that `finished` also takes.
 */
#include "engine/net/HttpFetch.h"

#include <algorithm>
#include <cmath>

#include "engine/net/HttpRequest.h"

namespace engine {

std::shared_ptr<HttpClient::Control> HttpFetch::start(std::function<void(HttpClient::Result)> finished) const {
    auto control = std::make_shared<HttpClient::Control>();
    std::string problem = HttpRequest::refusal(url);
    const auto name = downloadTo.filename();
    if (problem.empty() && !downloadTo.empty() && (name.empty() || name == "." || name == "..")) {
        problem = "Cannot download to \"" + downloadTo.string() + "\": not a file name";
    }
    // Written as a negated "greater than" so that NaN is refused too.
    if (problem.empty() && !(connectSeconds > 0 && stallSeconds > 0)) problem = "Invalid timeouts";
    if (!problem.empty()) {
        HttpClient::Result result;
        result.error = std::move(problem);
        if (finished) finished(std::move(result));
        return control;
    }
    HttpClient::Job job;
    job.url = url;
    job.downloadTo = downloadTo;
    job.connectSeconds = std::min(connectSeconds, 3600.0);
    // Rounded up to whole seconds: 0.2 becomes 1, never 0.
    job.stallSeconds = static_cast<long>(std::ceil(std::min(stallSeconds, 86400.0)));
    job.userAgent = HttpClient::userAgent();
    job.expectMd5 = expectMd5;
    job.syncToDisk = syncToDisk;
    job.control = control;
    job.finished = std::move(finished);
    HttpClient::shared().start(std::move(job));
    return control;
}

void HttpFetch::cancel(const std::shared_ptr<HttpClient::Control>& control) {
    if (!control) return;
    // The flag is set before the wake-up, so the woken client already sees it.
    control->cancelled.store(true);
    HttpClient::wakeShared();
}

}  // namespace engine
