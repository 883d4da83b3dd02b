#pragma once
// A window base with a frame-stepped enter and exit: the drawing hooks run once per fixed
// step with nframe going from 0 to 1 (enter) or back (exit).
#include <functional>

#include "clientframe/node/UINode.h"
#include "engine/core/FrameTask.h"

namespace Com::Ostrel::OstrelClientFrame {

class UIContainer : public UINode {
public:
    using CallBack = std::function<void()>;

    int enterNum = 0;
    int enterMaxFrame = 20;
    engine::TaskHandle nowIEnumerator;

    // enterNum / enterMaxFrame limited to 0..1; 1 when enterMaxFrame is 0 (no steps: at once
    // fully entered).
    float nframe() const;

    virtual void quickEnterUILogic(CallBack callback);
    virtual void doEnterUILogic(CallBack callback);
    virtual void doExitUILogic(CallBack callback);
    virtual void NormalUILogic() {}
    virtual void EnterUILogic() {}
    virtual void ExitUILogic() {}
    void doStopUILogic();

private:
    engine::FrameTask<> enterTask(CallBack callback);
    engine::FrameTask<> exitTask(CallBack callback);
};

}  // namespace Com::Ostrel::OstrelClientFrame
