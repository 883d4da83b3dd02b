#pragma once
// Starts the usage reports once per launch.
#include "engine/core/Component.h"

namespace Com::Ostrel::App {

class VersionSystem : public engine::Component {
protected:
    void onFirstFrame() override;
};

// A test component for the backend reports: an overlay with a label and two buttons.
class TestFirstVersionSystem : public engine::Component {
public:
    static constexpr const char* kLabel = "注！正式包需替换 AppConfig.AccountServerIPPort 以及 AppConfig.PointServerIPPort";
    static constexpr const char* kStartButton = "APP启动时调用接口";
    static constexpr const char* kScanButton = "每次扫描成功实物时调用接口";
    static constexpr float kButtonWidth = 200;
    static constexpr float kButtonHeight = 50;

    // What the two buttons do.
    void OnStartButton();
    void OnScanButton();

protected:
    void onFirstFrame() override;
};

}  // namespace Com::Ostrel::App
