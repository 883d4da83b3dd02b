#pragma once
// The camera permission panel of the scan window. On Android without the camera permission
// it shows a hint whose button "Hint" asks the system for the permission; "Close" hides it.
// Once the permission is there (now or later, checked every frame while shown) it hides
// itself and opens the camera. Elsewhere the camera opens without a panel.
#include <functional>

#include "clientframe/node/UINode.h"

namespace Com::Ostrel::App {

class UIPermissionPanel : public OstrelClientFrame::UINode {
public:
    engine::Ref<OstrelClientFrame::UINode> Close;
    engine::Ref<OstrelClientFrame::UINode> Hint;

    void FreshDisplay();

    // The camera operations of the main logic manager, installed by it (app/frame comes after
    // the windows); without one there is no permission to ask for and no camera to open.
    inline static std::function<bool()> hasCameraPermission;
    inline static std::function<void()> requestCameraPermission;
    inline static std::function<void(bool)> openCameraDevice;

protected:
    void onCreate() override;
    void onFrame() override;
};

}  // namespace Com::Ostrel::App
