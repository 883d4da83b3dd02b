/*
 * Sets the app up at launch and carries it from the menus into scanning. onCreate installs the
 * callbacks the windows use, and onFirstFrame prepares the device and the tracker factory before
 * it enters the start scene. When the main window asks for scanning, EnterMainLogic makes or
 * reuses the main logic manager, which does the rest.
 */
#include "app/frame/MainFrame.h"

#include "app/ar/OstrelVistraTrackerFactory.h"
#include "app/windows/UIMainMenuContent.h"
#include "app/windows/UIMainWindow.h"
#include "clientframe/node/UINode.h"
#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/frame/SceneFrame.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using OstrelClientFrame::UINode;
using WebARLogicFrame::GeneralMainFrame;

void MainFrame::onCreate() {
    instance = this;
    // What the windows ask of the root frame.
    UIMainWindow::enterMainLogic = [] {
        // False tells the window that no root frame exists, so scanning was not entered.
        if (!instance) return false;
        instance->EnterMainLogic();
        return true;
    };
    UIMainMenuContent::webEntriesHidden = [] { return instance && instance->isVivo; };
    isLoadResource = false;
    GameNode* canvas = (*this)["Canvas"];
    GameNode* loading = canvas ? (*canvas)["UILoading"] : nullptr;
    if (loading) {
        // A UINode already on the loading object is reused, so the object does not get a second
        // one.
        UINode* node = loading->sceneObject().getComponent<UINode>();
        if (!node) node = loading->sceneObject().addComponent<UINode>();
        GeneralMainFrame::UILoading = node;
    }
    engine::Log::consoleEnabled(false);
}

void MainFrame::onDestroy() {
    // Clears the reference only if it still points here, so a newer root frame stays registered.
    if (instance.get() == this) instance.reset();
}

void MainFrame::onFirstFrame() {
    // Comes before the scene change at the end of this method, which the root frame has to
    // outlive.
    engine::dontDestroyOnLoad(&sceneObject());
    engine::Device& device = engine::Device::current();
    device.targetFrameRate(60);
    device.orientation(engine::ScreenOrientation::Portrait);
    WebARLogicFrame::AppData::StartMenuID = 0;
    // A build that starts in a scene of its own (the stand-alone dinosaur scene) names it.
    GeneralMainFrame::GameScene = engine::DeploymentSettings::hasCurrent()
                                      ? engine::DeploymentSettings::current().get(kGameSceneSetting, "MainScene")
                                      : std::string("MainScene");
    OstrelVistraTrackerFactory::InitFactory();
    WebARLogicFrame::SceneFrame::EnterSceneByName("StartScene");
}

void MainFrame::EnterMainLogic(std::function<void()> CallBack, OstrelClientFrame::PreLoaderCallBack,
                               OstrelClientFrame::IndexCallBack, std::function<void(const std::string&)>) {
    GeneralMainFrame::ShowLoading();
    // A scene load may have destroyed the manager since it was made: it is made again.
    if (!isLoadResource || !mainLogicManager) {
        mainLogicManager = GameNode::CreateGameNode<MainLogicManager>("MainLogicManager");
        mainLogicManager->Init();
        mainLogicManager->CreateContentManager();
        isLoadResource = true;
    } else {
        mainLogicManager->CreateContentManager();
    }
    // Runs as soon as CreateContentManager returns; the tracker restart started there may still be
    // in its one-second wait.
    if (CallBack) CallBack();
}

}  // namespace Com::Ostrel::App
