/*
 * Turns a living box's button rows into working buttons and routes their presses to the box's
 * behaviour. FreshBinderButton reads dinosaurBox2, which the caller sets beforehand, and takes the
 * behaviour from it; each press then uses that stored behaviour and the icon list gathered while
 * binding.
 */
#include "app/modules/dinosaur/UIScanIntroButtonController.h"

#include "app/modules/dinosaur/DisplayDinosaurBox2.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/Log.h"
#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::GeneralUIIcon;
using OstrelClientFrame::UINode;

void UIScanIntroButtonController::FreshBinderButton() {
    // Emptied even when the box has no rows, so a press never repaints icons recorded for an
    // earlier box.
    buttonIcons.clear();
    displayDinosaur = dinosaurBox2 ? dinosaurBox2->displayDinosaur.get() : nullptr;
    if (!dinosaurBox2 || !dinosaurBox2->data) return;
    const auto* buttons = dinosaurBox2->data->buttonTable();
    if (!buttons) return;
    for (const auto& [buttontype, row] : *buttons) {
        BindButton(buttontype, dinosaurBox2->data->GetButtonTextName(buttontype), dinosaurBox2->data->GetButtonTypeName(buttontype));
    }
}

void UIScanIntroButtonController::BindButton(const std::string& buttontype, const std::string& textname,
                                             const std::string& typename_) {
    // The row's button type doubles as the name of the child node, so a row whose node is not
    // found binds nothing.
    UINode* button = require(buttontype);
    if (!button) return;
    GeneralUIIcon* icon = button->UIimg();
    if (icon) {
        icon->seticon(textname);
        icon->SetNativeSize();
        buttonIcons.emplace_back(icon, textname);
    }
    engine::Ref<UIScanIntroButtonController> self(this);
    button->UIbtn()->bindonClick = [self, icon, typename_](GeneralUIBtn*) {
        if (self) self->press(icon, typename_);
    };
}

void UIScanIntroButtonController::press(GeneralUIIcon* pressed, const std::string& typename_) {
    if (auto* audio = WebARLogicFrame::AudioAnimatorController::Instance.get()) audio->StopEffectAudio();
    DisplayDinosaurBox2ControllerFather* behaviour = displayDinosaur.get();
    // A missing behaviour and an action it does not accept end in the same log entry, and the
    // pictures below still change.
    if (!behaviour || !behaviour->RunAction(typename_)) engine::Log::Error("无效的方法名{0}", typename_);
    for (const auto& [icon, name] : buttonIcons) {
        // The list holds the plain names, so the suffix never piles up: a picture "Run" becomes
        // "RunClick" when pressed and "Run" again when another button is.
        icon->seticon(icon == pressed ? name + kPressedSuffix : name);
        icon->SetNativeSize();
    }
}

void UIScanIntroButtonController::CleanButton() {
    for (const char* name : kButtons) {
        // Looked up afresh by name, so buttons that the current box never bound are cleared too.
        if (UINode* button = (*this)[name]) button->UIbtn()->bindonClick = nullptr;
    }
}

}  // namespace Com::Ostrel::App
