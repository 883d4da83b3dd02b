#pragma once
// A small hint asking the user to turn the phone: it hides itself after two seconds, or as
// soon as the device is in landscape. Content opens it through UIDeviceOrientation::Open().
#include "clientframe/node/UINode.h"
#include "clientframe/ui/UIWindow.h"
#include "engine/core/FrameTask.h"

namespace Com::Ostrel::App {

class UIDeviceOrientation : public OstrelClientFrame::UINode, public OstrelClientFrame::UIWindow<UIDeviceOrientation> {
public:
    static constexpr const char* kWindowName = "UIDeviceOrientation";
    using UIWindow<UIDeviceOrientation>::Open;
    using UIWindow<UIDeviceOrientation>::Close;

protected:
    void onEnable() override;
    void onFrame() override;

private:
    engine::FrameTask<> CloseHint();
};

}  // namespace Com::Ostrel::App
