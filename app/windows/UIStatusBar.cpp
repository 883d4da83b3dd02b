/*
 * Finds its child nodes once, on the first frame, then rewrites them from the current device's
 * clock, battery and network state whenever more than a second of frame time has built up. Both
 * frame hooks go through Refresh, which passes over an empty node reference, so the other nodes
 * still update.
 */
#include "app/windows/UIStatusBar.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "engine/core/Time.h"
#include "engine/device/Device.h"
#include "engine/ui/Text.h"

namespace Com::Ostrel::App {

namespace {

void setText(const engine::Ref<OstrelClientFrame::UINode>& node, const std::string& text) {
    if (!node) return;
    if (auto* t = node->sceneObject().getComponent<engine::Text>()) t->text = text;
}

}  // namespace

std::string UIStatusBar::shortTime() {
    const auto now = engine::Device::current().localTime();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
}

std::string UIStatusBar::batteryLabel(float level) {
    // A negative level counts as unknown and shows 100%. A known one is cut, not rounded: 0.5
    // gives 50%, 0.999 gives 99%.
    const float percent = level < 0 ? 100.0f : level * 100.0f;
    return fmt::format("{0}%", static_cast<int>(std::trunc(percent)));
}

void UIStatusBar::onFirstFrame() {
    active(true);
    TimeText = (*this)["TimeText"];
    data = (*this)["data"];
    wifi = (*this)["wifi"];
    batteryText = (*this)["battery/batteryText"];
    Refresh();
}

void UIStatusBar::onFrame() {
    time += engine::Time::deltaTime();
    if (time > 1.0f) {
        Refresh();
        // Restarting from zero drops the excess, so frames of 0.4 s refresh every 1.2 s.
        time = 0;
    }
}

void UIStatusBar::Refresh() {
    const engine::Device& device = engine::Device::current();
    setText(TimeText, shortTime());
    setText(batteryText, batteryLabel(device.batteryLevel()));
    const auto reach = device.internetReachability();
    if (wifi) wifi->active(reach == engine::NetworkReachability::ViaLocalAreaNetwork);
    if (data) data->active(reach == engine::NetworkReachability::ViaCarrierDataNetwork);
}

}  // namespace Com::Ostrel::App
