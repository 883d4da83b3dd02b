/*
 * Runs the window shared by both dinosaur stages: captions, the jump between stages, the hand hint
 * and the action strip. DinosaurManager::StartID is the shared state that decides which jump
 * button shows, and pressing that button writes the other stage into it before content is torn
 * down and tracking restarted. Captions arrive through a callback installed on the audio
 * controller at creation. Child nodes that were not found are skipped, so the window works with a
 * partial template.
 */
#include "app/modules/dinosaur/UIDinosaur_Template.h"

#include <any>

#include "app/modules/dinosaur/DinosaurManager.h"
#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "app/windows/UIScan.h"
#include "engine/ui/Text.h"
#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;

namespace {

constexpr int kStageKey = 0;

void show(UINode* node, bool on) {
    if (node) node->active(on);
}

}  // namespace

void UIDinosaur_Template::onCreate() {
    ContentModuleWindow::onCreate();
    TextInfo = require("TextInfo/text");
    engine::Ref<UIDinosaur_Template> self(this);
    // The stage number is stored on the button itself under kStageKey, which lets one handler
    // serve both buttons.
    auto jumpButton = [&](const char* name, int stage) -> GeneralUIBtn* {
        UINode* node = require(name);
        if (!node) return nullptr;
        GeneralUIBtn* button = node->UIbtn();
        (*button)[kStageKey] = stage;
        button->bindonClick = [self](GeneralUIBtn* pressed) {
            if (self) self->JumpButton(pressed);
        };
        return button;
    };
    JumpButtonRight = jumpButton("JumpButtonRight", 2);
    JumpButtonLeft = jumpButton("JumpButtonLeft", 1);
    HandHit = require("JumpButtonRight/HandHit");
    show(HandHit.get(), false);
    IntroButton = requireNode<UIScanIntroButtonController>("IntroButton");
    show(IntroButton.get(), false);
    setCaption("");
    FreshJumpButton();
    // Captions of every channel land here, while this window lives.
    if (auto* audio = WebARLogicFrame::AudioAnimatorController::Instance.get()) {
        // The controller can outlive the window, so the callback checks its reference before
        // touching it.
        audio->TextInfoCall = [self](const std::string& text, float time) {
            if (self) self->FreshTextInfo(text, time);
        };
    }
}

void UIDinosaur_Template::setCaption(const std::string& text) {
    if (!TextInfo) return;
    if (auto* label = TextInfo->sceneObject().getComponent<engine::Text>()) label->text = text;
}

// The button shown leads to the stage that is not current: stage 1 shows the right one, which
// carries 2. A StartID other than 1 or 2 leaves both as they are.
void UIDinosaur_Template::FreshJumpButton() {
    if (DinosaurManager::StartID == 1) {
        show(JumpButtonLeft.get(), false);
        show(JumpButtonRight.get(), true);
    } else if (DinosaurManager::StartID == 2) {
        show(JumpButtonRight.get(), false);
        show(JumpButtonLeft.get(), true);
    }
}

void UIDinosaur_Template::JumpButton(GeneralUIBtn* btn) {
    if (!btn) return;
    const std::any stage = (*btn)[kStageKey].get();
    // The pointer form of any_cast gives null when the stored value is not an int, so StartID then
    // stays unchanged instead of an exception being thrown.
    if (const int* value = std::any_cast<int>(&stage)) DinosaurManager::StartID = *value;
    if (DisplayDinosaur* display = DisplayDinosaur::Instance.get()) display->DestroyDinosaurAll();
    DinosaurManager::RestartImageTracking();
}

void UIDinosaur_Template::FreshScnaArea(bool isOpen) {
    scanAreaBool = isOpen;
    UIScan::FreshList(isOpen, false);
    // Only closing the scan area touches the window's own visibility; reopening it does not hide
    // the window here.
    if (!isOpen) active(true);
    show(HandHit.get(), false);
    FreshJumpButton();
}

void UIDinosaur_Template::FreshTextInfo(const std::string& Text, float Time) {
    CleanTextInfo();
    const std::string shown = std::string(kCaptionPrefix) + Text;
    // Written as a negation so that zero, negative and NaN times all show the caption at once.
    if (!TextInfo || !(Time > 0.0f)) {
        setCaption(shown);
        return;
    }
    auto* label = TextInfo->sceneObject().getComponent<engine::Text>();
    if (!label) return;
    // The tween's setter runs on later frames, so it holds a reference it can test rather than the
    // bare label pointer.
    engine::Ref<engine::Text> target(label);
    TextTween = engine::Tweens::text(*label, [target](const std::string& s) {
        if (target) target->text = s;
    }, shown, Time, true);
}

void UIDinosaur_Template::CleanTextInfo() {
    TextTween.kill();
    setCaption("");
}

void UIDinosaur_Template::FreshBox2Button(DisplayDinosaurBox2* controller) {
    if (!IntroButton) return;
    engine::RectTransform& strip = IntroButton->rectTrans();
    strip.anchoredPosition.x = kStripStartX;
    IntroButton->active(true);
    // An earlier slide is stopped first, otherwise two tweens would move the same strip.
    IntroButtonTween.kill();
    IntroButtonTween = engine::Tweens::anchorPos(strip, {kStripEndX, strip.anchoredPosition.y}, kStripSeconds);
    // The box must be set before FreshBinderButton, which reads its rows from this field.
    IntroButton->dinosaurBox2 = controller;
    IntroButton->FreshBinderButton();
}

void UIDinosaur_Template::CleanBox2Button() {
    if (IntroButton) {
        IntroButton->displayDinosaur.reset();
        IntroButton->CleanButton();
        IntroButton->active(false);
    }
    IntroButtonTween.kill();
}

void UIDinosaur_Template::OpenHandHint() {
    show(HandHit.get(), true);
    // Restarting the task gives each call the full 5 seconds; an earlier countdown would hide the
    // hint too soon.
    stopTask("HideHandHint");
    startTask("HideHandHint", HideHandHint());
}

engine::FrameTask<> UIDinosaur_Template::HideHandHint() {
    co_await engine::WaitSeconds{kHandHintSeconds};
    show(HandHit.get(), false);
}

void UIDinosaur_Template::ShowNoLivingBox() {
    // FreshScnaArea comes first because it shows the window and picks the jump button; the caption
    // then appears at once, its time being 0.
    FreshScnaArea(false);
    FreshTextInfo(kNoLivingBoxText, 0.0f);
}

}  // namespace Com::Ostrel::App
