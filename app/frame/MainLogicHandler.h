#pragma once
// The main scene's component: opens the main window on its first frame.
#include "clientframe/ui/UIManager.h"

namespace Com::Ostrel::App {

class MainLogicHandler : public engine::Component {
public:
    engine::Ref<OstrelClientFrame::UIManager> StartUIManager;

protected:
    void onFirstFrame() override;
};

}  // namespace Com::Ostrel::App
