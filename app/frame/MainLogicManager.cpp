/*
 * Runs scanning from set-up through restarts to shutdown. Init builds the scan window and its
 * permission panel; CreateContentManager then runs on each entry into scanning, keeps the camera,
 * tracker and content managers it already has, and adds what is missing. Tracker restarts go
 * through startFreshTracker, which keeps one named frame task. The windows reach the manager
 * through callbacks installed in onCreate, which look up the static instance at each call and do
 * nothing, or answer false, once it is gone.
 */
#include "app/frame/MainLogicManager.h"

#include "logicframe/audio/AudioAnimatorController.h"

#include <algorithm>

#include "app/windows/UIMainWindow.h"
#include "app/windows/UIPermissionPanel.h"
#include "app/windows/UIScan.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/UIMainManager.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "logicframe/catalog/MenuData.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::UIMainManager;
using OstrelClientFrame::UpdateState;
using WebARLogicFrame::MenuData;
using WebARLogicFrame::OstrelARTrackerFactory;

void MainLogicManager::Init() {
    ++initCount;
    UIMainManager::InitManager(this);
    uIScan = UIScan::Open(UIMainManager::Instance.get());
    if (!sceneObject().getComponent<WebARLogicFrame::AudioAnimatorController>()) {
        sceneObject().addComponent<WebARLogicFrame::AudioAnimatorController>();
    }
    contentManagers.clear();
    // Without a scan window or its "PermissionPanel" node the panel reference stays empty, and
    // CreateContentManager skips refreshing it.
    if (uIScan) {
        if (OstrelClientFrame::UINode* panel = uIScan->require("PermissionPanel")) {
            uIPermissionPanel = panel->sceneObject().addComponent<UIPermissionPanel>();
        }
    }
}

void MainLogicManager::CreateContentManager() {
    ++contentManagerRefreshes;
    // Has to come before startFreshTracker, which returns at once while the object is inactive, as
    // CloseContentManager leaves it.
    active(true);
    OstrelARTrackerFactory* factory = OstrelARTrackerFactory::Instance.get();
    if (!factory) {
        engine::Log::Error("No tracker factory is installed: scanning has no camera and no tracker");
    } else {
        if (!ostrelARCamera) {
            ostrelARCamera = factory->CreateARCamera();
            cameraDevice = ostrelARCamera ? ostrelARCamera->sceneObject().getComponentInChildren<engine::ar::CameraDevice>(true)
                                          : nullptr;
        }
        if (!ostrelARTracker) ostrelARTracker = factory->CreateARTracker();
        else ostrelARTracker->InitARTracker();
    }
    startFreshTracker(1.0f);

    // The content managers of every menu whose content is here and ready, each once.
    std::vector<std::string> names;
    for (const auto& menu : MenuData::MenuDatas) {
        if (!menu || !menu->isLoadOver) continue;
        const UpdateState state = menu->updateState();
        // A menu with an update waiting counts as well as an up-to-date one; other states are
        // passed over until a later call finds them changed.
        if (state != UpdateState::Update && state != UpdateState::Normal) continue;
        if (auto scenes = menu->logicScenes()) {
            for (const auto& s : *scenes) {
                if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
            }
        }
    }
    for (const auto& name : names) {
        // Skips what an earlier call handled: with "A" in contentManagers and "A", "B" in names,
        // only "B" is created.
        if (name.empty() || std::find(contentManagers.begin(), contentManagers.end(), name) != contentManagers.end()) continue;
        if (!GameNode::CreateGamePrefab<GameNode>(name, this)) {
            engine::Log::Warning("The content manager template \"{0}\" is not there: its content has no manager", name);
        }
        // Recorded even when the template was not found, so the warning appears once per manager
        // and not on each entry into scanning.
        contentManagers.push_back(name);
    }

    // The stand-alone scenes have no main window: its buttons are given back only where it is.
    if (UIMainWindow* window = UIMainWindow::instance.get()) {
        for (OstrelClientFrame::UINode* button : {window->MainButton.get(), window->PersonalButton.get()}) {
            if (button) button->UIbtn()->mouseEnabled(true);
        }
    }
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
    if (uIPermissionPanel) uIPermissionPanel->FreshDisplay();
}

void MainLogicManager::CloseContentManager() {
    MainLogicManager* manager = instance.get();
    if (!manager) return;
    // Disabling the object runs onDisable, which cancels a waiting restart that would otherwise
    // start the trackers again after they are stopped below.
    manager->sceneObject().setActive(false);
    if (manager->ostrelARTracker) {
        manager->ostrelARTracker->StopImageTracker();
        manager->ostrelARTracker->StopModelTracker();
    }
    manager->OpenCameraDevice(false);
}

void MainLogicManager::ClickResetButton() { startFreshTracker(1.0f); }

void MainLogicManager::startFreshTracker(float time) {
    if (!sceneObject().activeInHierarchy()) return;
    // One restart at a time: a newer request replaces a pending one.
    stopTask("FreshTracker");
    startTask("FreshTracker", FreshTracker(time));
}

engine::FrameTask<> MainLogicManager::FreshTracker(float time) {
    if (ostrelARTracker) {
        ostrelARTracker->StopImageTracker();
        ostrelARTracker->StopModelTracker();
    }
    co_await engine::WaitSeconds{time};
    // Checked again because the tracker may have been destroyed during the wait.
    if (ostrelARTracker) {
        ostrelARTracker->StartImageTracker();
        ostrelARTracker->StartModelTracker();
    }
}

void MainLogicManager::onCreate() {
    instance = this;
    // What the windows ask of scanning and of the camera.
    UIMainWindow::closeContentManager = &MainLogicManager::CloseContentManager;
    UIPermissionPanel::hasCameraPermission = [] { return instance && instance->HasCameraPermission(); };
    UIPermissionPanel::requestCameraPermission = [] {
        if (instance) instance->RequestCameraPermission();
    };
    UIPermissionPanel::openCameraDevice = [](bool isOpen) {
        if (instance) instance->OpenCameraDevice(isOpen);
    };
}

void MainLogicManager::onEnable() { UIScan::clickARButtonHandle.add(this, &MainLogicManager::ClickResetButton); }

void MainLogicManager::onDisable() {
    // Paired with the add in onEnable, so the scan window's button restarts tracking only while
    // this object is enabled.
    UIScan::clickARButtonHandle.remove(this, &MainLogicManager::ClickResetButton);
    stopAllTasks();
}

void MainLogicManager::onDestroy() {
    // A newer manager may have taken over the reference in its onCreate; it must not be cleared by
    // the old one.
    if (instance.get() == this) instance.reset();
}

bool MainLogicManager::HasCameraPermission() {
    const engine::Device& device = engine::Device::current();
    // The platform picks the one name to check; RequestCameraPermission asks for both, so this one
    // is among them.
    return device.hasUserAuthorizedPermission(device.platformName() == "Android" ? kCameraPermission : kCameraAuthorization);
}

void MainLogicManager::RequestCameraPermission() {
    engine::Device& device = engine::Device::current();
    device.requestUserPermission(kCameraPermission);
    device.requestUserPermission(kCameraAuthorization);
    engine::Log::Info("请求相机权限");
}

void MainLogicManager::OpenCameraDevice(bool isOpen) {
    // Set before the device check, so the wish is recorded even when there is no camera device.
    cameraOpen = isOpen;
    if (!cameraDevice) return;
    if (isOpen) cameraDevice->open();
    else cameraDevice->close();
}

void MainLogicManager::OverturnCamera() {
    engine::Log::Info("点击切换相机");
    if (!cameraDevice) return;
    if (cameraDevice->cameraType == engine::ar::CameraFacing::Back) {
        cameraDevice->cameraType = engine::ar::CameraFacing::Front;
        engine::Log::Info("切换前置相机");
    } else {
        cameraDevice->cameraType = engine::ar::CameraFacing::Back;
        engine::Log::Info("切换后置相机");
    }
    // Called after the facing is changed, so the device opens with the new side selected.
    cameraDevice->open();
}

}  // namespace Com::Ostrel::App
