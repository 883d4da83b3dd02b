/*
 * Runs the two-state picture card: both buttons and the opening of a card end in ChangeButton,
 * which swaps the pictures, tells ChangeEvent and plays the sounds. displayAnimalWorldData has to
 * be set before FreshScan(false), since the pictures and the narration are read from it. isChange
 * carries the shown state from ChangeButton to ReadButton.
 */
#include "app/modules/animal/UIAnimalManager.h"

#include "clientframe/ui/GeneralUIBtn.h"
#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;
using WebARLogicFrame::AudioAnimatorController;

void UIAnimalManager::onCreate() {
    ContentModuleWindow::onCreate();
    info_before = require("info_before");
    info_after = require("info_after");
    readButton = require("Panel/Left");
    changeButton = require("Panel/Right");
    // The toggle of "Panel": the template's own, with its sizes, else one with the defaults.
    if (UINode* panel = require("Panel")) {
        toggleAnimator = panel->sceneObject().getComponent<ToggleAnimator>();
        if (!toggleAnimator) toggleAnimator = panel->sceneObject().addComponent<ToggleAnimator>();
    }
    engine::Ref<UIAnimalManager> self(this);
    if (readButton) {
        readButton->UIbtn()->bindonClick = [self](GeneralUIBtn*) {
            if (self) self->ChangeButton(false);
        };
    }
    if (changeButton) {
        changeButton->UIbtn()->bindonClick = [self](GeneralUIBtn*) {
            if (self) self->ChangeButton(true);
        };
    }
}

void UIAnimalManager::FreshScan(bool isOpen) {
    FreshScanOverlay(isOpen);
    // Going back to scanning ends here: no sound is played, and the pictures and isChange keep
    // their last values until the next card opens.
    if (isOpen) return;
    if (displayAnimalWorldData) {
        SetPicture(info_before, displayAnimalWorldData->titleicon());
        SetPicture(info_after, displayAnimalWorldData->bionicicon());
    }
    if (toggleAnimator) toggleAnimator->StartToggle(false);
    // Takes the same path as a press of the left button, so opening a card also plays the click
    // and the title narration.
    ChangeButton(false);
}

void UIAnimalManager::ChangeButton(bool isState) {
    ShowNode(info_before, !isState);
    ShowNode(info_after, isState);
    // Must be set before ReadButton, which picks the narration by it.
    isChange = isState;
    // The event has the opposite sense: isState false (the animal) is sent as true.
    if (ChangeEvent) ChangeEvent(!isState);
    ReadButton();
}

void UIAnimalManager::ReadButton() {
    AudioAnimatorController* audio = AudioAnimatorController::Instance.get();
    if (!audio) return;
    audio->PlayEffectSound(kClickSound);
    // Without a card the click alone is heard.
    if (!displayAnimalWorldData) return;
    audio->PlayVoiceOverSound(isChange ? displayAnimalWorldData->bionicsound() : displayAnimalWorldData->titlesound());
}

}  // namespace Com::Ostrel::App
