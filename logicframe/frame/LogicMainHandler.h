#pragma once
// A main-scene node whose operations scene configurations bind to controls.
#include <cstdint>

#include "clientframe/node/GameNode.h"
#include "engine/core/Action.h"

namespace Com::Ostrel::WebARLogicFrame {

class LogicMainHandler : public OstrelClientFrame::GameNode {
public:
    inline static engine::Action<LogicMainHandler*> EnterCallBack;

    static void EnterStartScene();
    // Sets the start menu, passes through "EmptyScene" and enters "MainScene" afresh.
    static void ChangeLogicScene(std::int32_t logicMenuID);
    void StartLogic() {}

protected:
    void onFirstFrame() override;
};

}  // namespace Com::Ostrel::WebARLogicFrame
