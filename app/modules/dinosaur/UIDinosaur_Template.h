#pragma once
// The dinosaur window "UIDinosaur_Template", with both stages of a dinosaur box: the caption
// of the narration typed out letter by letter after a coloured bullet ("TextInfo"/"text"), the
// jump button of the other stage ("JumpButtonRight" to the living box, "JumpButtonLeft" to
// the bones box), the hand hint on the right jump button ("HandHit") and, for a living box,
// the action strip ("IntroButton") that slides in from the side.
//
// A module window (ContentModuleWindow): it hides itself when created and shows when a box
// opens (FreshScnaArea(false)). Every caption of the sound controller comes here while the
// window lives (captions arriving after it has gone are dropped).
#include <string>

#include "app/modules/base/ContentModuleWindow.h"
#include "app/modules/dinosaur/UIScanIntroButtonController.h"
#include "clientframe/node/UINode.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"
#include "engine/runtime/Tween.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2;

class UIDinosaur_Template : public ContentModuleWindow<UIDinosaur_Template> {
public:
    static constexpr const char* kWindowName = "UIDinosaur_Template";
    // Before every caption: a green bullet and a no-break space.
    static constexpr const char* kCaptionPrefix = "<color=#C0F500><size=30>\u25cf</size></color>\u00a0";
    static constexpr float kStripStartX = 700.0f;
    static constexpr float kStripEndX = -100.0f;
    static constexpr float kStripSeconds = 2.0f;
    static constexpr float kHandHintSeconds = 5.0f;
    // What the window says when a box has no living box to show.
    static constexpr const char* kNoLivingBoxText = "这只恐龙还不能从盒子里走出来，点左边的按钮去看看它的骨头吧！";

    engine::Ref<OstrelClientFrame::UINode> TextInfo;
    engine::Ref<OstrelClientFrame::GeneralUIBtn> JumpButtonRight;
    engine::Ref<OstrelClientFrame::GeneralUIBtn> JumpButtonLeft;
    engine::Ref<OstrelClientFrame::UINode> HandHit;
    engine::Ref<UIScanIntroButtonController> IntroButton;
    engine::Tween TextTween;
    engine::Tween IntroButtonTween;
    bool scanAreaBool = true;

    // true: back to scanning; false: a box's content is shown.
    void FreshScnaArea(bool isOpen);
    // Types the caption out over Time seconds (at once for 0).
    void FreshTextInfo(const std::string& Text, float Time);
    // Stops the caption where it stands and empties it.
    void CleanTextInfo();
    // Slides the action strip in for a living box and binds its buttons.
    void FreshBox2Button(DisplayDinosaurBox2* controller);
    // Unbinds and hides the strip.
    void CleanBox2Button();
    // Shows the hand hint for 5 seconds.
    void OpenHandHint();
    // Shows the jump button of the other stage.
    void FreshJumpButton();
    // Switches to the stage the button carries.
    void JumpButton(OstrelClientFrame::GeneralUIBtn* btn);
    // A box whose living box is missing: the window says so, with the way back to its bones.
    void ShowNoLivingBox();

protected:
    void onCreate() override;

private:
    engine::FrameTask<> HideHandHint();
    void setCaption(const std::string& text);
};

}  // namespace Com::Ostrel::App
