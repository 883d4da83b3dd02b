#pragma once
// A countdown that reports the remaining whole seconds once a second, measured against the
// wall clock from when it was made: time that passes while it is stopped still counts.
#include <chrono>
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"

namespace Com::Ostrel::OstrelClientFrame {

class CountDownAction : public engine::Component {
public:
    // The countdown task while it runs; `hasCountdown` tells whether one exists at all (a
    // stopped countdown is kept and resumed by StartCountDown).
    engine::TaskHandle CountdownEnumerator;
    bool hasCountdown = false;
    std::chrono::system_clock::time_point startDate;
    int totalSecond = 0;
    std::function<void(int)> CountDownHandle;
    std::function<void()> OverHandle;
    // Pauses and resumes with the object instead of being dropped when disabled.
    bool IsAuto = false;

    static CountDownAction* BinderCountDown(engine::Component* binder, bool IsAuto);

    void CreateCountDown(int second, std::function<void(int)> CountDownCallBack, std::function<void()> OverCallBack);
    void DoCountDown(int second, std::function<void(int)> CountDownCallBack, std::function<void()> OverCallBack);
    void StartCountDown();
    void StopCountDown();
    void ClearCountDown();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    engine::FrameTask<> Countdown();
};

}  // namespace Com::Ostrel::OstrelClientFrame
