#pragma once
// The hub of AR scanning in the main scene, made by the root frame the first time the user
// starts scanning. It builds the main UI canvas with the scan window, makes the AR camera and
// the tracker through the tracker factory, makes one content manager per content group that
// is downloaded and ready, restarts tracking on request, and owns the camera device.
//
// Content managers subscribe to the tracker themselves (MainLogicManager::instance's
// ostrelARTracker); this manager decides which of them exist: each at most once per manager.
#include <string>
#include <vector>

#include "clientframe/node/GameNode.h"
#include "engine/ar/CameraDevice.h"
#include "engine/core/FrameTask.h"
#include "logicframe/tracker/OstrelARCamera.h"
#include "logicframe/tracker/OstrelARTracker.h"

namespace Com::Ostrel::App {

class UIScan;
class UIPermissionPanel;

class MainLogicManager : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<MainLogicManager> instance;

    engine::Ref<WebARLogicFrame::OstrelARTracker> ostrelARTracker;
    engine::Ref<WebARLogicFrame::OstrelARCamera> ostrelARCamera;
    engine::Ref<engine::ar::CameraDevice> cameraDevice;
    // Template names of the content managers made so far (each at most once).
    std::vector<std::string> contentManagers;
    engine::Ref<UIScan> uIScan;
    engine::Ref<UIPermissionPanel> uIPermissionPanel;

    // The main UI canvas, the scan window and its camera permission panel; once, right after
    // the manager is made.
    void Init();
    // (Re)starts scanning: shows the manager, makes sure camera and tracker exist, restarts
    // tracking, makes the missing content managers, gives the main window's home and personal
    // buttons back, and lets the permission panel open the camera.
    void CreateContentManager();
    // Stops scanning: hides the manager with everything below it, stops both trackers (a
    // target found on the home tab opens nothing) and closes the camera.
    static void CloseContentManager();
    // Restarts tracking (the scan window's back button).
    void ClickResetButton();

    // The camera permission: on Android the system's "android.permission.CAMERA", elsewhere
    // the engine's camera authorisation.
    static constexpr const char* kCameraPermission = "android.permission.CAMERA";
    static constexpr const char* kCameraAuthorization = "WebCam";
    static bool HasCameraPermission();
    static void RequestCameraPermission();
    // Opens or closes the camera device (nothing more without one). The wish is kept in
    // `cameraOpen` too.
    void OpenCameraDevice(bool isOpen);
    bool cameraOpen = false;
    // Switches between the back and the front camera.
    void OverturnCamera();
    // Stops image and object tracking, waits `time` seconds, starts both again.
    engine::FrameTask<> FreshTracker(float time);

    // How often Init and CreateContentManager ran on this manager.
    int initCount = 0;
    int contentManagerRefreshes = 0;

protected:
    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void startFreshTracker(float time);
};

}  // namespace Com::Ostrel::App
