/*
 * Registers a manager in the static UIManagers map: a dead entry is replaced, while a live one
 * keeps the name and the newcomer only logs an error.
 */
#include "clientframe/ui/UIGeneralManager.h"

#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

void UIGeneralManager::initUIManager() {
    if (BinderName.empty()) BinderName = sceneObject().name();
    auto* entry = UIManagers.get(BinderName);
    if (!entry) {
        UIManagers.insert(BinderName, engine::Ref<UIManager>(this));
    } else if (!*entry) {
        *entry = engine::Ref<UIManager>(this);
    } else {
        engine::Log::Error("重复的UIGeneralManager{0}", BinderName);
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
