/*
 * Plays a container's enter and exit as a counter, enterNum, that goes up or down by one per fixed
 * step while hook methods are called. nframe turns the counter into a fraction from 0 to 1. Each
 * start stops the running task first, so that two tasks do not move the counter at once.
 */
#include "clientframe/ui/UIContainer.h"

#include <algorithm>

namespace Com::Ostrel::OstrelClientFrame {

float UIContainer::nframe() const {
    // Avoids a division by zero; having no frames counts as fully entered.
    if (enterMaxFrame == 0) return 1.0f;
    return std::clamp(static_cast<float>(enterNum) / static_cast<float>(enterMaxFrame), 0.0f, 1.0f);
}

void UIContainer::doStopUILogic() {
    if (nowIEnumerator.running()) stopTask(nowIEnumerator);
    nowIEnumerator = {};
}

void UIContainer::quickEnterUILogic(CallBack callback) {
    enterNum = enterMaxFrame;
    doStopUILogic();
    NormalUILogic();
    EnterUILogic();
    if (callback) callback();
}

void UIContainer::doEnterUILogic(CallBack callback) {
    enterNum = 0;
    doStopUILogic();
    nowIEnumerator = startTask(enterTask(std::move(callback)));
}

void UIContainer::doExitUILogic(CallBack callback) {
    doStopUILogic();
    // enterNum is not reset, so an exit during an enter runs back from where that got to.
    nowIEnumerator = startTask(exitTask(std::move(callback)));
}

engine::FrameTask<> UIContainer::enterTask(CallBack callback) {
    for (;;) {
        // With enterMaxFrame 10 the hooks run for 0 to 10, then the callback runs with enterNum at
        // 11, which nframe clamps to 1.
        if (enterNum > enterMaxFrame) {
            if (callback) callback();
            co_return;
        }
        NormalUILogic();
        EnterUILogic();
        ++enterNum;
        co_await engine::FixedStep{};
    }
}

engine::FrameTask<> UIContainer::exitTask(CallBack callback) {
    for (;;) {
        if (enterNum < 0) {
            if (callback) callback();
            co_return;
        }
        NormalUILogic();
        ExitUILogic();
        --enterNum;
        co_await engine::FixedStep{};
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
