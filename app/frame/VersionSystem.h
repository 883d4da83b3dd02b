#pragma once
// Starts the usage reports once per launch: the backend client joins this component's object
// and logs in as a guest.
#include "engine/core/Component.h"

namespace engine {
class SceneObject;
}

namespace Com::Ostrel::App {

class VersionSystem : public engine::Component {
protected:
    void onFirstFrame() override;
};

// A test component for the backend reports: an overlay with a label and two buttons, one
// for the launch's login and one for a scan report.
class TestFirstVersionSystem : public engine::Component {
public:
    static constexpr const char* kLabel = "注！正式包需替换 AppConfig.AccountServerIPPort 以及 AppConfig.PointServerIPPort";
    static constexpr const char* kStartButton = "APP启动时调用接口";
    static constexpr const char* kScanButton = "每次扫描成功实物时调用接口";
    static constexpr float kButtonWidth = 200;
    static constexpr float kButtonHeight = 50;
    // The overlay's object below this component's object, and its children.
    static constexpr const char* kOverlayName = "TestFirstVersionSystem";

    // What the two buttons do.
    void OnStartButton();
    void OnScanButton();

protected:
    void onFirstFrame() override;

private:
    engine::SceneObject* makeButton(engine::SceneObject* overlay, const char* name, const char* text, float top);
};

}  // namespace Com::Ostrel::App
