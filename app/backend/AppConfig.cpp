/*
 * Holds the backend addresses and the guest identity as process-wide statics. Init() fills both
 * URLs or leaves both empty, which is what ReportsOn() tests; the login answer later fills in the
 * identity, and Reset() drops it all.
 */
#include "app/backend/AppConfig.h"

#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"

namespace Com::Ostrel::App {

namespace {

std::string setting(const char* key) {
    return engine::DeploymentSettings::hasCurrent() ? engine::DeploymentSettings::current().get(key, "") : std::string();
}

// The base URL a setting names, without a trailing "/"; empty when it names none.
std::string baseUrl(const char* key) {
    static const std::string kHost = std::string("{") + AppConfig::kBackendHostSetting + "}";
    std::string url = setting(key);
    if (const auto at = url.find(kHost); at != std::string::npos) {
        const std::string host = setting(AppConfig::kBackendHostSetting);
        // Filling in an empty host would leave a URL that is not empty, and ReportsOn() would take
        // it as set.
        if (host.empty()) return {};
        // With host "demo", "{backendHost}:8801/" becomes "demo:8801"; only the first placeholder
        // is replaced.
        url.replace(at, kHost.size(), host);
    }
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string AppConfig::DEVICE_ID() {
    if (!engine::Device::hasCurrent()) return {};
    const engine::Device& device = engine::Device::current();
    return device.platformName() + device.uniqueIdentifier();
}

std::string AppConfig::DEVICE_MODEL() {
    return engine::Device::hasCurrent() ? engine::Device::current().deviceModel() : std::string();
}

void AppConfig::Init() {
    AccountServerIPPort = baseUrl(kAccountServerSetting);
    PointServerIPPort = baseUrl(kPointServerSetting);
    if (!ReportsOn()) {
        engine::Log::Warning("Usage reports are off: the deployment names no backend (settings \"{0}\", \"{1}\", \"{2}\")",
                             kAccountServerSetting, kPointServerSetting, kBackendHostSetting);
        // One URL may have been found; clearing both keeps it from being left over alone.
        AccountServerIPPort.clear();
        PointServerIPPort.clear();
    }
}

void AppConfig::InitAccount(std::string _openid, std::string _nickname) {
    openid = std::move(_openid);
    nickname = std::move(_nickname);
}

void AppConfig::Reset() {
    // ReportsOn() is false from here until Init() runs again.
    AccountServerIPPort.clear();
    PointServerIPPort.clear();
    openid.reset();
    nickname.reset();
    AccountServerToken.reset();
    PlayerType = -1;
}

}  // namespace Com::Ostrel::App
