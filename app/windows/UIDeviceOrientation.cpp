/*
 * Hides the node two seconds after it is enabled, or on a frame that finds the device in either
 * landscape orientation, whichever comes first.
 */
#include "app/windows/UIDeviceOrientation.h"

#include "engine/device/Device.h"

namespace Com::Ostrel::App {

void UIDeviceOrientation::onEnable() { startTask("CloseHint", CloseHint()); }

engine::FrameTask<> UIDeviceOrientation::CloseHint() {
    co_await engine::WaitSeconds{2.0};
    active(false);
}

void UIDeviceOrientation::onFrame() {
    const auto o = engine::Device::current().orientation();
    if (o == engine::ScreenOrientation::LandscapeLeft || o == engine::ScreenOrientation::LandscapeRight) active(false);
}

}  // namespace Com::Ostrel::App
