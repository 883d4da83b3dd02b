#pragma once
// The start scene's component: opens the consent window on its first frame.
#include "clientframe/ui/UIManager.h"

namespace Com::Ostrel::App {

class StartLogicManager : public engine::Component {
public:
    engine::Ref<OstrelClientFrame::UIManager> StartUIManager;

protected:
    void onFirstFrame() override;
};

}  // namespace Com::Ostrel::App
