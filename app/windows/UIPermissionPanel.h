#pragma once
// The camera permission panel of the scan window. On Android without the camera permission
// it shows a hint whose button "Hint" asks the system for the permission; "Close" hides it.
// Once the permission is there (now or later, checked every frame while shown) it hides
// itself and opens the camera. Elsewhere the camera opens without a panel.
#include "clientframe/node/UINode.h"

namespace Com::Ostrel::App {

class UIPermissionPanel : public OstrelClientFrame::UINode {
public:
    engine::Ref<OstrelClientFrame::UINode> Close;
    engine::Ref<OstrelClientFrame::UINode> Hint;

    void FreshDisplay();

protected:
    void onCreate() override;
    void onFrame() override;
};

}  // namespace Com::Ostrel::App
