#pragma once
// Runs an action once after a delay, on the tween clock (so it follows game time).
#include <functional>

#include "engine/runtime/Tween.h"

namespace Com::Ostrel::OstrelClientFrame {

class TimeDelayedAction {
public:
    // The running tween; kill it to cancel. Anything `action` throws is logged, never passed on.
    static engine::Tween Execute(float time, std::function<void()> action);
};

}  // namespace Com::Ostrel::OstrelClientFrame
