#pragma once
// The scan overlay shown during AR scanning: the scan frame "ScanArea" (with "ScanPanel"/"Logo"),
// the back button "backButton", a short hint "ScanHintUI" and the camera permission panel
// "PermissionPanel". Two states: looking for a target (scan frame and the main window's bottom
// bar shown; back button and hint hidden) and showing a model (the other way round, the hint
// for a second unless the content is colouring).
#include "clientframe/node/UINode.h"
#include "clientframe/ui/UIManager.h"
#include "engine/core/Action.h"

namespace Com::Ostrel::App {

class UIScan : public OstrelClientFrame::UINode {
public:
    static constexpr const char* kWindowName = "UIScan";

    inline static engine::Ref<UIScan> Instance;
    // Raised by the back button.
    inline static engine::Action<> clickARButtonHandle;
    // Raised by the logo in the scan frame.
    inline static engine::Action<> clickLogoButtonHandler;

    engine::Ref<OstrelClientFrame::UINode> backButton;
    engine::Ref<OstrelClientFrame::UINode> ScanArea;
    engine::Ref<OstrelClientFrame::UINode> ScanHintUI;
    // The main window's bottom bar; none in a scene without the main window.
    engine::Ref<OstrelClientFrame::UINode> BottomBG;

    // Opens the window on "NormalStage" of `parent`; nullptr, with the error line
    // "未找到父物体，创建失败", without one.
    static UIScan* Open(OstrelClientFrame::UIManager* parent);
    // isOpen: looking for a target (true) or showing a model (false); isTuTuLe: colouring
    // content, which shows no hint. Nothing without a scan window.
    static void FreshList(bool isOpen, bool isTuTuLe);
    // Shows the hint for one second (a second call restarts the second).
    static void ScanHintOpen();

protected:
    void onCreate() override;
    void onDestroy() override;
};

}  // namespace Com::Ostrel::App
