#include "clientframe/ClientFrameTypes.h"

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "clientframe/resources/AppResources.h"
#include "clientframe/ui/UIContainer.h"
#include "clientframe/ui/UIGeneralManager.h"
#include "clientframe/ui/UIMainManager.h"
#include "clientframe/ui/UINormalManager.h"
#include "clientframe/util/AnimationEventHandler.h"
#include "clientframe/util/CountDownAction.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/EngineTypes.h"

namespace Com::Ostrel::OstrelClientFrame {

void registerClientFrameTypes() {
    engine::registerEngineTypes();
    auto& r = engine::TypeRegistry::instance();
    r.component<GameNode>("GameNode");
    r.component<UINode>("UINode");
    r.component<AppResources>("AppResources");
    r.component<LoaderManager>("LoaderManager");
    r.component<UIManager, UINode>("UIManager").field("windowCanvas", &UIManager::windowCanvas);
    r.component<UIGeneralManager, UIManager>("UIGeneralManager").field("BinderName", &UIGeneralManager::BinderName);
    r.component<UINormalManager, UIManager>("UINormalManager");
    r.component<UIMainManager, UIManager>("UIMainManager");
    r.component<UIContainer, UINode>("UIContainer").field("enterMaxFrame", &UIContainer::enterMaxFrame);
    r.component<CountDownAction>("CountDownAction").field("IsAuto", &CountDownAction::IsAuto);
    r.component<AnimationEventHandler>("AnimationEventHandler");
}

}  // namespace Com::Ostrel::OstrelClientFrame
