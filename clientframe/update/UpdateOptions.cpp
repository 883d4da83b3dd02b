/*
 * Builds a new UpdateOptions from the deployment settings on each call and caches nothing. Every
 * value passes through number with its default and bounds, and a setting that cannot be used
 * leaves that default in place.
 */
#include "clientframe/update/UpdateOptions.h"

#include <charconv>
#include <optional>

#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

// The setting `key` as a number in [low, high], or `fallback` (logged when it is set but unusable).
double number(const char* key, double low, double high, double fallback) {
    if (!engine::DeploymentSettings::hasCurrent()) return fallback;
    const std::optional<std::string> text = engine::DeploymentSettings::current().get(key);
    if (!text) return fallback;
    double value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be consumed: "8s" parses as 8 but stops before the "s", so it is
    // refused. A NaN fails the range comparisons.
    if (ec == std::errc() && end == text->data() + text->size() && value >= low && value <= high) return value;
    engine::Log::Error("deployment setting {0} \"{1}\" is not a number from {2} to {3}; {4} is used", key, *text, low, high,
                       fallback);
    return fallback;
}

}  // namespace

UpdateOptions UpdateOptions::Current() {
    UpdateOptions o;
    const double parallel = number(ParallelDownloadsKey, 1, 16, o.parallelDownloads);
    // The bounds 1 to 16 keep the cast within int. 2.5 becomes 2, differs, and leaves the default
    // 4.
    if (parallel == static_cast<int>(parallel)) {
        o.parallelDownloads = static_cast<int>(parallel);
    } else {
        engine::Log::Error("deployment setting {0} must be a whole number; {1} is used", ParallelDownloadsKey, o.parallelDownloads);
    }
    o.documentSeconds = number(DocumentTimeoutKey, 0.5, 60, o.documentSeconds);
    o.downloadStallSeconds = number(DownloadStallKey, 1, 600, o.downloadStallSeconds);
    return o;
}

}  // namespace Com::Ostrel::OstrelClientFrame
