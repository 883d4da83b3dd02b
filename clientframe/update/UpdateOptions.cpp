/*
 * Builds a snapshot of the update settings: Current starts from the struct's defaults and passes
 * each one to setting as the fallback, together with its permitted range. Nothing is cached, so
 * every call reads the deployment settings again and logs an unusable value again.
 */
#include "clientframe/update/UpdateOptions.h"

#include <concepts>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/device/DeploymentSettings.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

// The setting `key` as a T in [low, high] (read by the one rule of engine/core/Numbers.h), or
// `fallback`, logged when it is set but unusable.
template <class T>
T setting(const char* key, T low, T high, T fallback) {
    if (!engine::DeploymentSettings::hasCurrent()) return fallback;
    const std::optional<std::string> text = engine::DeploymentSettings::current().get(key);
    if (!text) return fallback;
    const auto value = engine::parseNumber<T>(*text);
    // Values out of range are not clamped: 20 parallel downloads gives the default 4, not 16.
    if (value && *value >= low && *value <= high) return *value;
    // For an int setting, "4.0" fails the whole-number parse but reads as a double, which picks
    // the more exact message; "40" parses, so it gets the range message.
    if (std::integral<T> && !value && engine::parseNumber<double>(*text)) {
        engine::Log::Error("deployment setting {0} must be a whole number; {1} is used", key, fallback);
    } else {
        engine::Log::Error("deployment setting {0} \"{1}\" is not a number from {2} to {3}; {4} is used", key, *text, low,
                           high, fallback);
    }
    return fallback;
}

}  // namespace

UpdateOptions UpdateOptions::Current() {
    UpdateOptions o;
    o.parallelDownloads = setting(ParallelDownloadsKey, 1, 16, o.parallelDownloads);
    o.documentSeconds = setting(DocumentTimeoutKey, 0.5, 60.0, o.documentSeconds);
    o.downloadStallSeconds = setting(DownloadStallKey, 1.0, 600.0, o.downloadStallSeconds);
    o.documentDeadlineSeconds = setting(DocumentDeadlineKey, 1.0, 600.0, o.documentDeadlineSeconds);
    o.downloadMinBytesPerSecond = setting(DownloadMinRateKey, 0.0, 1e7, o.downloadMinBytesPerSecond);
    o.downloadRateWindowSeconds = setting(DownloadRateWindowKey, 1.0, 600.0, o.downloadRateWindowSeconds);
    return o;
}

}  // namespace Com::Ostrel::OstrelClientFrame
