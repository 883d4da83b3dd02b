#pragma once
// A UI manager that registers nowhere (the separate loading-progress canvas uses one).
#include "clientframe/ui/UIManager.h"

namespace Com::Ostrel::OstrelClientFrame {

class UINormalManager : public UIManager {
public:
    void initUIManager() override {}
};

}  // namespace Com::Ostrel::OstrelClientFrame
