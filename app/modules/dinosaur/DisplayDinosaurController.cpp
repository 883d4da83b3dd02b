/*
 * Leads the bones box from its opening narration into exploration, and narrates the points the
 * magnifier reaches. Two paths start on the first frame: a listener that calls PointAction for
 * each point message, and the Explore task that switches the box's parts over time. Both reach the
 * box through the null-checked pass-throughs.
 */
#include "app/modules/dinosaur/DisplayDinosaurController.h"

#include "app/modules/dinosaur/DisplayDinosaurBox1.h"
#include "app/modules/dinosaur/MagnifierTriggerName.h"
#include "app/modules/dinosaur/UIDinosaur_Template.h"
#include "engine/core/Log.h"
#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;

bool DisplayDinosaurController::isPlayedOver() const { return dinosaurBox1 && dinosaurBox1->isPlayedOver; }

MagnifierController* DisplayDinosaurController::magnifierController() const {
    return dinosaurBox1 ? dinosaurBox1->magnifier.get() : nullptr;
}

GameNode* DisplayDinosaurController::BonesMapPos() const { return dinosaurBox1 ? dinosaurBox1->BonesMapPos.get() : nullptr; }

GameNode* DisplayDinosaurController::BodyMapPos() const { return dinosaurBox1 ? dinosaurBox1->BodyMapPos.get() : nullptr; }

::Com::Ostrel::App::MagnifMsgListenerBinder* DisplayDinosaurController::MagnifMsgListenerBinder() const {
    return dinosaurBox1 ? dinosaurBox1->magnifMsgListenerBinder() : nullptr;
}

void DisplayDinosaurController::onFirstFrame() {
    engine::Ref<DisplayDinosaurController> self(this);
    // The binder is looked up just this once, so `dinosaurBox1` must be set before the first frame
    // or no listener is added.
    if (auto* binder = MagnifMsgListenerBinder()) {
        binder->AddEventListener(MagnifCode::Magnif_CODE_POINT, [self] {
            // The listener can outlive the controller, so it holds a Ref and checks it before the
            // call.
            if (self) self->PointAction();
        });
    }
    startTask("Explore", Explore());
}

engine::FrameTask<> DisplayDinosaurController::Explore() {
    auto show = [](GameNode* node, bool on) {
        if (node) node->active(on);
    };
    show(BonesMapPos(), false);
    show(magnifierController(), false);
    // Without a box isPlayedOver is false, so the task keeps waiting here.
    co_await engine::WaitUntil{[this] { return isPlayedOver(); }};
    show(BodyMapPos(), false);
    show(BonesMapPos(), true);
    if (MagnifierController* magnifier = magnifierController()) {
        magnifier->active(true);
        magnifier->MoveToImageTargetCenter();
    }
    co_await engine::WaitSeconds{kHintDelay};
    // Looked up after the delay, because the window may have come or gone in those seconds.
    if (UIDinosaur_Template* window = UIDinosaur_Template::Instance.get()) window->OpenHandHint();
}

void DisplayDinosaurController::PointAction() {
    engine::Log::Info("当前进入触发点为:{0}", MagnifierTriggerName::triggerName);
    if (!dinosaurBox1 || !dinosaurBox1->data) return;
    // The message carries no name: the point is read from the static triggerName, which must be
    // set before the message is sent.
    const auto* point = dinosaurBox1->data->GetPointData(MagnifierTriggerName::triggerName);
    if (!point) return;
    if (auto* audio = WebARLogicFrame::AudioAnimatorController::Instance.get()) audio->PlaySoundWithAnimMessage(*point, nullptr);
}

}  // namespace Com::Ostrel::App
