#pragma once
// The main logic of AR scanning, created on demand by the root frame in the main scene.
#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::App {

class MainLogicManager : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<MainLogicManager> instance;

    // Builds the scanning set-up (canvas, overlay, camera, tracker).
    void Init();
    // One content manager per downloaded content group.
    void CreateContentManager();

    // The camera permission: on Android the system's "android.permission.CAMERA", elsewhere
    // the engine's camera authorisation.
    static constexpr const char* kCameraPermission = "android.permission.CAMERA";
    static constexpr const char* kCameraAuthorization = "WebCam";
    bool HasCameraPermission() const;
    void RequestCameraPermission();
    // Opens or closes the camera device. The device comes with the AR camera; until it
    // exists the wish is kept in `cameraOpen`, the state the device is opened in.
    void OpenCameraDevice(bool isOpen);
    bool cameraOpen = false;

    int initCount = 0;
    int contentManagerRefreshes = 0;

protected:
    void onCreate() override { instance = this; }
};

}  // namespace Com::Ostrel::App
