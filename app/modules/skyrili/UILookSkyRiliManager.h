#pragma once
// The sky calendar page's window "UILookSkyRili": the title picture ("IntroTextArea"/"title")
// whose "openButton" opens the intro ("IntroTextArea"/"intro") with its three tabs (the
// toggles "IntroButton"/"intro", "fly", "history", each with "Background"/"Checkmark"
// pictures): each tab plays its narration and shows its text picture on the intro; the intro's
// "backButton" returns to the title and stops the narration. "ARButtonArea"/"ARButton" runs
// clickARButtonHandle when something set it. The hint "hintText" shows 3 s after the page
// opens; a touch hides it (DisplayLookSkyRiliModel).
//
// A module window (ContentModuleWindow): hidden when created, filled and shown by the display
// model (FreshScan(false)), back to scanning on close or reset (FreshScan(true), which also
// stops a hint still to come).
#include <memory>

#include "app/modules/base/ContentModuleWindow.h"
#include "app/modules/skyrili/DisplayLookSkyRiliData.h"
#include "clientframe/node/UINode.h"
#include "engine/core/Action.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"
#include "engine/ui/Toggle.h"

namespace Com::Ostrel::App {

class UILookSkyRiliManager : public ContentModuleWindow<UILookSkyRiliManager> {
public:
    static constexpr const char* kWindowName = "UILookSkyRili";
    static constexpr const char* kButtonSound = "ABL11_Button";
    static constexpr float kHintDelay = 3.0f;

    // Run by "ARButton"; the app sets nothing on it.
    inline static engine::Action<> clickARButtonHandle;

    // The view of the shown page, handed over by the display model.
    std::shared_ptr<DisplayLookSkyRiliData> displayLookSkyRiliData;
    engine::Ref<engine::Toggle> profileButtonToggle;
    engine::Ref<engine::Toggle> flyButtonToggle;
    engine::Ref<engine::Toggle> historyButtonToggle;

    engine::Ref<OstrelClientFrame::UINode> introTextArea;
    engine::Ref<OstrelClientFrame::UINode> title;
    engine::Ref<OstrelClientFrame::UINode> intro;
    engine::Ref<OstrelClientFrame::UINode> openButton;
    engine::Ref<OstrelClientFrame::UINode> backButton;
    engine::Ref<OstrelClientFrame::UINode> ARButtonArea;
    engine::Ref<OstrelClientFrame::UINode> ARButton;
    engine::Ref<OstrelClientFrame::UINode> hintText;
    engine::Ref<OstrelClientFrame::UINode> profileButton;
    engine::Ref<OstrelClientFrame::UINode> flyButton;
    engine::Ref<OstrelClientFrame::UINode> historyButton;

    // true: back to scanning; false: shows the page's title, with the hint to come.
    void FreshScan(bool isOpen);
    // true: the intro on its profile tab; false: the title again, the narration stopped.
    void FreshIntroUI(bool isOpen);
    // Switches `toggle` on and shows tab `index` (0 profile, 1 fly, 2 history) with its
    // narration, after the button's click.
    void ClickButton(engine::Toggle* toggle, int index);

protected:
    void onCreate() override;

private:
    static constexpr const char* kHintTask = "ShowHint";
    engine::FrameTask<> showHintLater();
    void setTabPictures(const engine::Ref<OstrelClientFrame::UINode>& tab, const std::string& background,
                        const std::string& checkmark);
};

}  // namespace Com::Ostrel::App
