#include "app/AppTypes.h"

#include "app/backend/AccountNetManager.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainLogicHandler.h"
#include "app/frame/MainLogicManager.h"
#include "app/frame/QuitApp.h"
#include "app/frame/StartLogicManager.h"
#include "app/frame/VersionSystem.h"
#include "app/modules/dinosaur/MagnifMsgListener.h"
#include "app/windows/UIEnterLoad.h"
#include "app/windows/UILoadPermission.h"
#include "app/windows/UILoadingProgress.h"
#include "app/windows/UIPermissionPanel.h"
#include "engine/core/TypeRegistry.h"
#include "logicframe/LogicFrameTypes.h"

namespace Com::Ostrel::App {

void registerAppTypes() {
    WebARLogicFrame::registerLogicFrameTypes();
    auto& r = engine::TypeRegistry::instance();
    r.component<MainFrame, OstrelClientFrame::GameNode>("MainFrame").field("isVivo", &MainFrame::isVivo);
    r.component<MainLogicManager, OstrelClientFrame::GameNode>("MainLogicManager");
    r.component<StartLogicManager>("StartLogicManager").field("StartUIManager", &StartLogicManager::StartUIManager);
    r.component<MainLogicHandler>("MainLogicHandler").field("StartUIManager", &MainLogicHandler::StartUIManager);
    r.component<QuitApp>("QuitApp");
    r.component<AccountNetManager>("AccountNetManager");
    r.component<VersionSystem>("VersionSystem");
    r.component<TestFirstVersionSystem>("TestFirstVersionSystem");
    r.component<MagnifMsgListenerBinder>("MagnifMsgListenerBinder");
    r.component<UILoadPermission, OstrelClientFrame::UINode>("UILoadPermission");
    r.component<UIEnterLoad, OstrelClientFrame::UINode>("UIEnterLoad");
    r.component<UIPermissionPanel, OstrelClientFrame::UINode>("UIPermissionPanel");
    r.component<UILoadingProgress, OstrelClientFrame::UINode>("UILoadingProgress");
}

}  // namespace Com::Ostrel::App
