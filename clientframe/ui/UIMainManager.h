#pragma once
// The manager of the main UI canvas of the AR logic, made on demand.
#include "clientframe/ui/UIManager.h"

namespace Com::Ostrel::OstrelClientFrame {

class UIMainManager : public UIManager {
public:
    inline static engine::Ref<UIMainManager> Instance;

    void initUIManager() override {}

    // When there is no live main manager: instantiates the template "UIMainCanvas" as a game
    // node under `parent` (nullptr: a root), attaches a UIMainManager to it and keeps it.
    static void InitManager(const engine::Component* parent);
};

}  // namespace Com::Ostrel::OstrelClientFrame
