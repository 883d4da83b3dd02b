#include "app/backend/AppConfig.h"

#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"

namespace Com::Ostrel::App {

namespace {

std::string baseUrl(const char* setting) {
    std::string url;
    if (engine::DeploymentSettings::hasCurrent()) url = engine::DeploymentSettings::current().get(setting, "");
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty()) engine::Log::Error("The backend has no address (deployment setting \"{0}\"); its reports fail", setting);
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
}

void AppConfig::InitAccount(std::string _openid, std::string _nickname) {
    openid = std::move(_openid);
    nickname = std::move(_nickname);
}

void AppConfig::Reset() {
    AccountServerIPPort.clear();
    PointServerIPPort.clear();
    openid.reset();
    nickname.reset();
    AccountServerToken.reset();
    PlayerType = -1;
}

}  // namespace Com::Ostrel::App
