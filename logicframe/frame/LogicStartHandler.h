#pragma once
// A start-scene component whose operations scene configurations bind to controls.
#include "clientframe/ui/UIManager.h"
#include "engine/core/Action.h"

namespace Com::Ostrel::WebARLogicFrame {

class LogicStartHandler : public engine::Component {
public:
    engine::Ref<OstrelClientFrame::UIManager> StartUIManager;
    inline static engine::Action<LogicStartHandler*> EnterCallBack;

    // Opens the window "UIMenu" on "NormalStage".
    void ShowMenu();
    void EnterMainScene();

protected:
    void onFirstFrame() override;
};

}  // namespace Com::Ostrel::WebARLogicFrame
