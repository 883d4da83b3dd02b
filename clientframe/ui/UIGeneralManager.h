#pragma once
// The UI manager placed in scenes; it registers itself under its binder name.
#include <string>

#include "clientframe/ui/UIManager.h"

namespace Com::Ostrel::OstrelClientFrame {

class UIGeneralManager : public UIManager {
public:
    // The name the manager registers under (its object's name when empty).
    std::string BinderName;
    // Binder name to manager.
    inline static engine::OrderedMap<std::string, engine::Ref<UIManager>> UIManagers;

    void initUIManager() override;
};

}  // namespace Com::Ostrel::OstrelClientFrame
