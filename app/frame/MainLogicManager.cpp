#include "app/frame/MainLogicManager.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

void MainLogicManager::Init() {
    ++initCount;
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
}

void MainLogicManager::CreateContentManager() { ++contentManagerRefreshes; }

bool MainLogicManager::HasCameraPermission() const {
    const engine::Device& device = engine::Device::current();
    return device.hasUserAuthorizedPermission(device.platformName() == "Android" ? kCameraPermission : kCameraAuthorization);
}

void MainLogicManager::RequestCameraPermission() {
    engine::Device& device = engine::Device::current();
    device.requestUserPermission(kCameraPermission);
    device.requestUserPermission(kCameraAuthorization);
    engine::Log::Info("请求相机权限");
}

void MainLogicManager::OpenCameraDevice(bool isOpen) { cameraOpen = isOpen; }

}  // namespace Com::Ostrel::App
