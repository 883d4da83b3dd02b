/*
 * Runs a countdown as a frame task that compares the wall clock with startDate instead of counting
 * its own ticks. CreateCountDown stores the length, start time and callbacks, and StartCountDown
 * launches the task. StopCountDown ends the task but keeps that state, while ClearCountDown drops
 * it, after which a start does nothing until the next create.
 */
#include "clientframe/util/CountDownAction.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"

namespace Com::Ostrel::OstrelClientFrame {

CountDownAction* CountDownAction::BinderCountDown(engine::Component* binder, bool isAuto) {
    if (!binder) return nullptr;
    auto* c = binder->sceneObject().addComponent<CountDownAction>();
    if (c) c->IsAuto = isAuto;
    return c;
}

void CountDownAction::CreateCountDown(int second, std::function<void(int)> CountDownCallBack,
                                      std::function<void()> OverCallBack) {
    // Must come before the handle is reset below, or the old task could no longer be stopped
    // through it.
    if (CountdownEnumerator.running()) stopTask(CountdownEnumerator);
    startDate = engine::Device::current().localTime();
    totalSecond = second;
    CountDownHandle = std::move(CountDownCallBack);
    OverHandle = std::move(OverCallBack);
    CountdownEnumerator = {};
    hasCountdown = true;
}

void CountDownAction::DoCountDown(int second, std::function<void(int)> CountDownCallBack,
                                  std::function<void()> OverCallBack) {
    CreateCountDown(second, std::move(CountDownCallBack), std::move(OverCallBack));
    StartCountDown();
}

void CountDownAction::StartCountDown() {
    if (!hasCountdown || CountdownEnumerator.running()) return;
    // The remaining time comes from startDate, so a fresh run continues where a stopped one was.
    CountdownEnumerator = startTask(Countdown());
}

void CountDownAction::StopCountDown() {
    if (CountdownEnumerator.running()) stopTask(CountdownEnumerator);
}

void CountDownAction::ClearCountDown() {
    StopCountDown();
    CountdownEnumerator = {};
    hasCountdown = false;
    CountDownHandle = nullptr;
    OverHandle = nullptr;
}

void CountDownAction::onEnable() {
    if (IsAuto) StartCountDown();
}

void CountDownAction::onDisable() {
    if (IsAuto) StopCountDown();
    else ClearCountDown();
}

engine::FrameTask<> CountDownAction::Countdown() {
    for (;;) {
        double seconds = std::chrono::duration<double>(engine::Device::current().localTime() - startDate).count();
        // With a total of 10, 2.5 elapsed seconds round to 2 and leave 8, while 3.5 round to 4 and
        // leave 6.
        int elapsed = static_cast<int>(std::nearbyint(seconds));  // halfway goes to the even neighbour
        int remaining = totalSecond - elapsed;
        if (remaining > 0) {
            // A copy is called, so a callback that replaces CountDownHandle doesn't destroy the
            // function it runs in.
            if (auto report = CountDownHandle) report(remaining);
            co_await engine::WaitSeconds{1.0};
            continue;
        }
        auto report = CountDownHandle;
        auto over = OverHandle;
        // The report is a fixed 0, so an overrun, such as a remaining of -3 after a late resume,
        // isn't passed on.
        if (report) report(0);
        if (over) over();
        ClearCountDown();
        co_return;
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
