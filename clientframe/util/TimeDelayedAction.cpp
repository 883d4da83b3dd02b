/*
 * Turns a tween into a timer: a throwaway number runs from 0 to 1 over the delay, and its
 * completion hook calls the action.
 */
#include "clientframe/util/TimeDelayedAction.h"

#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

engine::Tween TimeDelayedAction::Execute(float time, std::function<void()> action) {
    return engine::Tweens::number(0.0f, 1.0f, time, {}).ease(engine::Ease::Linear).onComplete([action] {
        // Calling an empty std::function throws, so without this test a missing action would be
        // logged as an error.
        if (!action) return;
        try {
            action();
        } catch (const std::exception& e) {
            engine::Log::Error("执行延时函数回调异常：{0}", e.what());
        } catch (...) {
            // Whatever an action throws stays here, like in every other hook.
            engine::Log::Error("执行延时函数回调异常：{0}", "an exception that is not a std::exception");
        }
    });
}

}  // namespace Com::Ostrel::OstrelClientFrame
