#include "app/AppTypes.h"

#include "app/audio/AudioManager.h"
#include "app/audio/SoundController.h"
#include "app/audio/SoundManager.h"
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
    r.component<VersionSystem>("VersionSystem");
    r.component<TestFirstVersionSystem>("TestFirstVersionSystem");
    r.component<MagnifMsgListenerBinder>("MagnifMsgListenerBinder");
    r.component<UILoadPermission, OstrelClientFrame::UINode>("UILoadPermission");
    r.component<UIEnterLoad, OstrelClientFrame::UINode>("UIEnterLoad");
    r.component<UIPermissionPanel, OstrelClientFrame::UINode>("UIPermissionPanel");
    r.component<UILoadingProgress, OstrelClientFrame::UINode>("UILoadingProgress");
    r.component<SoundController, OstrelClientFrame::GameNode>("SoundController");
    r.component<SoundManager, OstrelClientFrame::GameNode>("SoundManager")
        .field("loop", &SoundManager::loop)
        .field("spatialBlend", &SoundManager::spatialBlend)
        .field("resPath", &SoundManager::resPath)
        .field("value", &SoundManager::value)
        .field("AbleSpatializer", &SoundManager::AbleSpatializer);
    r.component<AudioManager, OstrelClientFrame::GameNode>("AudioManager");
}

}  // namespace Com::Ostrel::App
