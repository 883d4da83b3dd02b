/*
 * Opens the camera as soon as that is allowed, and shows a panel only on Android while the
 * permission is missing. FreshDisplay makes the first decision; onFrame then asks again until the
 * permission is there, hides the panel and opens the camera.
 */
#include "app/windows/UIPermissionPanel.h"

#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;

namespace {

bool onAndroid() { return engine::Device::current().platformName() == "Android"; }

void openCamera() {
    if (UIPermissionPanel::openCameraDevice) UIPermissionPanel::openCameraDevice(true);
}

// With no check installed the answer is no, so on Android the panel shows.
bool hasPermission() { return UIPermissionPanel::hasCameraPermission && UIPermissionPanel::hasCameraPermission(); }

}  // namespace

void UIPermissionPanel::onCreate() {
    Close = require("Close");
    Hint = require("Hint");
    engine::Ref<UIPermissionPanel> self(this);
    if (Close) {
        Close->UIbtn()->bindonClick = [self](GeneralUIBtn*) {
            if (self) self->active(false);
        };
    }
    if (Hint) {
        Hint->UIbtn()->bindonClick = [](GeneralUIBtn*) {
            if (requestCameraPermission) requestCameraPermission();
        };
    }
    active(false);
}

void UIPermissionPanel::FreshDisplay() {
    if (!onAndroid()) {
        openCamera();
        return;
    }
    if (hasPermission()) {
        active(false);
        openCamera();
        engine::Log::Info("获取有权限开启相机FreshDisplay");
    } else {
        active(true);
        engine::Log::Info("没有权限相机FreshDisplay");
    }
}

// The request made by Hint's handler takes no answer back, so the grant is noticed by asking each
// frame.
void UIPermissionPanel::onFrame() {
    if (!onAndroid() || !hasPermission()) return;
    active(false);
    openCamera();
    engine::Log::Info("获取有权限开启相机Update");
}

}  // namespace Com::Ostrel::App
