/*
 * Brings up the stand-alone scene and keeps its tracking going. The first frame sets up the shared
 * services, camera and tracker, then starts a task that takes the listed modules one after
 * another: content group, binder resource, manager. Callback-style loaders are turned into
 * awaitable operations, so each step finishes before the next begins. The tracker reference made
 * at the start is shared with the modules, refreshed after each content group and restarted by one
 * named task, which both the end of loading and the scan window's reset use.
 */
#include "app/modules/dinosaur/DinosaurMainManager.h"

#include "app/backend/AccountNetManager.h"
#include "app/backend/AppConfig.h"
#include "app/frame/MainLogicManager.h"
#include "app/modules/base/ModuleBinderRegistry.h"
#include "app/modules/dinosaur/DinosaurMainFrame.h"
#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "app/windows/UIPermissionPanel.h"
#include "app/windows/UIScan.h"
#include "clientframe/ui/UIMainManager.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/Log.h"
#include "engine/core/Operation.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/TableData.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using OstrelClientFrame::UIMainManager;
using OstrelClientFrame::UpdateResourceManager;

namespace {

// Every display model of the scene's modules, below the manager.
void closeDisplayModels(engine::SceneObject& root) {
    // Walks depth first through the children and never looks at the root's own components. Module
    // managers are created below this manager, so their models are found however deep they sit.
    for (int i = 0, n = root.childCount(); i < n; ++i) {
        engine::SceneObject* child = root.childAt(i);
        for (auto* model : child->getComponents<WebARLogicFrame::DisplayARTrackerModel>()) model->CloseAllTrackerModel();
        closeDisplayModels(*child);
    }
}

}  // namespace

void DinosaurMainManager::onDestroy() {
    if (instance.get() == this) instance.reset();
}

void DinosaurMainManager::onFirstFrame() {
    instance = this;
    if (!AccountNetManager::Instance) {
        engine::Log::Info("AccountNetManager为空，鼠标垫创建连接后台");
        // The configuration is initialised before the login is sent, and the client component is
        // added before either. When a client already runs, its existing session is left alone.
        AccountNetManager* net = sceneObject().addComponent<AccountNetManager>();
        AppConfig::Init();
        net->GuestLogin();
    }
    UIMainManager::InitManager(this);
    uIScan = UIScan::Open(UIMainManager::Instance.get());
    // The handler list is static, so it is emptied first; handlers left from another owner would
    // otherwise run beside RefreshScan on the same press.
    UIScan::clickARButtonHandle.clear();
    UIScan::clickARButtonHandle.add(this, &DinosaurMainManager::RefreshScan);
    if (!sceneObject().getComponent<WebARLogicFrame::AudioAnimatorController>()) {
        sceneObject().addComponent<WebARLogicFrame::AudioAnimatorController>();
    }
    // The scan window's camera permission panel opens this scene's camera.
    engine::Ref<DinosaurMainManager> self(this);
    UIPermissionPanel::hasCameraPermission = [] { return MainLogicManager::HasCameraPermission(); };
    UIPermissionPanel::requestCameraPermission = [] { MainLogicManager::RequestCameraPermission(); };
    // These hooks are static and can outlive this manager, so the reference is tested on every
    // call before it is used. The first two need no such test because they capture nothing.
    UIPermissionPanel::openCameraDevice = [self](bool isOpen) {
        if (self) self->OpenCameraDevice(isOpen);
    };
    if (WebARLogicFrame::OstrelARTrackerFactory* factory = WebARLogicFrame::OstrelARTrackerFactory::Instance.get()) {
        ostrelARCamera = factory->CreateARCamera();
        // The search includes inactive children, so a camera device that is still switched off is
        // found as well.
        if (ostrelARCamera) cameraDevice = ostrelARCamera->sceneObject().getComponentInChildren<engine::ar::CameraDevice>(true);
        ostrelARTracker = factory->CreateARTracker();
        // Must come before LoadModules starts, so that the scene's tracker is already known when
        // the module managers are created.
        ModuleBinderRegistry::SetSceneTracker(ostrelARTracker.get());
    } else {
        engine::Log::Error("No tracker factory is installed: the dinosaur scene has no camera and no tracker");
    }
    if (uIScan) {
        if (OstrelClientFrame::UINode* panel = uIScan->require("PermissionPanel")) {
            auto* permission = panel->sceneObject().getComponent<UIPermissionPanel>();
            if (!permission) permission = panel->sceneObject().addComponent<UIPermissionPanel>();
            permission->FreshDisplay();
        }
    }
    startTask("LoadModules", LoadModules());
}

void DinosaurMainManager::OpenCameraDevice(bool isOpen) {
    if (!cameraDevice) return;
    if (isOpen) cameraDevice->open();
    else cameraDevice->close();
}

// Each co_await holds the loop, so modules load strictly in list order. An unknown name or a
// missing manager template is logged and skipped, and the remaining names still get their turn.
engine::FrameTask<> DinosaurMainManager::LoadModules() {
    for (const std::string& name : binderResources) {
        const ModuleBinder* binder = ModuleBinderRegistry::Find(name);
        if (!binder) {
            engine::Log::Error("The dinosaur scene cannot run \"{0}\": no module is registered under that name", name);
            continue;
        }
        if (!binder->contentGroup.empty()) co_await LoadContentGroup(binder->contentGroup);
        // Bridges the callback to co_await. The operation is shared with the callback, so it stays
        // alive for as long as either side holds it, and the isDone test lets only the first call
        // finish it.
        auto loaded = std::make_shared<engine::Operation<bool>>("the loading of " + name);
        binder->StartLoadAssetArray([loaded] {
            if (!loaded->isDone()) loaded->finish(true);
        });
        (void)co_await loaded;  // finished with true alone
        GameNode* manager = GameNode::CreateGamePrefab<GameNode>(binder->managerTemplate, this);
        if (!manager) {
            engine::Log::Error("The manager template \"{0}\" of \"{1}\" is not there", binder->managerTemplate, name);
            continue;
        }
        // A name listed twice keeps one entry here, the manager made last.
        moduleManagers.insert_or_assign(name, engine::Ref<GameNode>(manager));
        if (name == kSkyCalendarBinder) lookSkyRiliManager = manager;
        if (auto* dinosaurs = manager->sceneObject().getComponent<DinosaurManager>()) dinosaurManager = dinosaurs;
        engine::Log::Info("The dinosaur scene runs {0}", name);
    }
    // Skipped modules do not hold this up: the loop ends either way, and tracking then starts with
    // the managers that were made.
    modulesReady = true;
    startTask("FreshTracker", FreshTracker(1.0f));
}

engine::FrameTask<> DinosaurMainManager::LoadContentGroup(std::string key) {
    // Up to date first (a set the server has no newer version of is left as it is).
    auto updated = std::make_shared<engine::Operation<bool>>("the update of " + key);
    // Two callbacks can end the update: an outcome, which may still say not installed, or a
    // reason, which becomes an error. Whichever comes first counts.
    UpdateResourceManager::SelectUpdate(
        key,
        [updated](const OstrelClientFrame::UpdateOutcome& outcome) {
            if (!updated->isDone()) updated->finish(outcome.installed());
        },
        {}, [updated](const std::string& why) {
            if (!updated->isDone()) updated->finish(engine::Error::because(why));
        });
    const engine::Result<bool> installed = co_await updated;
    // An error and a plain false both end here; only the error carries its own text for the log.
    // Returning ends this group alone, and LoadModules goes on with the same module's binder
    // resource.
    if (!installed || !*installed) {
        engine::Log::Error("The content \"{0}\" of the dinosaur scene is not installed: {1}", key,
                           installed ? std::string("the download failed") : installed.error().text());
        co_return;
    }
    auto bound = std::make_shared<engine::Operation<bool>>("the binder of " + key);
    WebARLogicFrame::GameResources::LoadResForBinder(
        key, [bound](bool ok, const std::vector<std::string>&) {
            if (!bound->isDone()) bound->finish(ok);
        },
        {}, {});
    const engine::Result<bool> loaded = co_await bound;
    // A partial load is logged but does not stop the steps below, so whatever did arrive still
    // reaches the tables, the display info and the tracker, in that order.
    if (!loaded || !*loaded) engine::Log::Error("The content \"{0}\" of the dinosaur scene could not be loaded whole", key);
    WebARLogicFrame::TableData::Instance().initTableData();
    WebARLogicFrame::DisplayInfo::InitDisplayInfo();
    if (ostrelARTracker) ostrelARTracker->InitARTracker();
}

void DinosaurMainManager::CloseModules() {
    if (DisplayDinosaur* display = DisplayDinosaur::Instance.get()) display->DestroyDinosaurAll();
    closeDisplayModels(sceneObject());
    WebARLogicFrame::AppData::isTracking = false;
}

void DinosaurMainManager::RefreshScan() {
    if (!sceneObject().activeInHierarchy()) return;
    CloseModules();
    // A restart still waiting is dropped first. With resets at 0 s and 0.4 s, tracking starts
    // again at 1.4 s; without the stop, the first wait would start it at 1.0 s.
    stopTask("FreshTracker");
    startTask("FreshTracker", FreshTracker(1.0f));
}

engine::FrameTask<> DinosaurMainManager::FreshTracker(float time) {
    // The tracker the dinosaurs listen to: this scene's own.
    auto tracker = [this]() -> WebARLogicFrame::OstrelARTracker* {
        DinosaurManager* dinosaurs = DinosaurManager::instance.get();
        if (dinosaurs && dinosaurs->ostrelARTracker) return dinosaurs->ostrelARTracker.get();
        return ostrelARTracker.get();
    };
    if (auto* t = tracker()) t->StopImageTracker();
    co_await engine::WaitSeconds{time};
    if (auto* t = tracker()) t->StartImageTracker();
}

}  // namespace Com::Ostrel::App
