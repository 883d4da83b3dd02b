/*
 * Drives the calendar's window: a title bar that opens an intro with three tabs, a delayed hint
 * and the AR button. The display model sets displayLookSkyRiliData and then calls
 * FreshScan(false), which fills the window from that page; FreshScan(true) puts it back to
 * scanning. Button clicks lead to FreshIntroUI and ClickButton, which read the same page when they
 * run, so the handlers bound once in onCreate serve whichever page is current.
 */
#include "app/modules/skyrili/UILookSkyRiliManager.h"

#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/catalog/TableData.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;
using WebARLogicFrame::AudioAnimatorController;

namespace {

// A missing node gives nullptr, which switchOff and ClickButton both accept.
engine::Toggle* toggleOf(const engine::Ref<UINode>& node) {
    return node ? node->sceneObject().getComponent<engine::Toggle>() : nullptr;
}

void switchOff(const engine::Ref<engine::Toggle>& toggle) {
    if (toggle) toggle->isOn(false);
}

}  // namespace

void UILookSkyRiliManager::onCreate() {
    ContentModuleWindow::onCreate();
    introTextArea = require("IntroTextArea");
    title = require("IntroTextArea/title");
    intro = require("IntroTextArea/intro");
    openButton = require("IntroTextArea/title/openButton");
    backButton = require("IntroTextArea/intro/backButton");
    ARButtonArea = require("ARButtonArea");
    ARButton = require("ARButtonArea/ARButton");
    hintText = require("hintText");
    profileButton = require("IntroTextArea/intro/IntroButton/intro");
    flyButton = require("IntroTextArea/intro/IntroButton/fly");
    historyButton = require("IntroTextArea/intro/IntroButton/history");
    profileButtonToggle = toggleOf(profileButton);
    flyButtonToggle = toggleOf(flyButton);
    historyButtonToggle = toggleOf(historyButton);

    // The handlers hold this Ref and test it on each click instead of capturing a bare this
    // pointer.
    engine::Ref<UILookSkyRiliManager> self(this);
    auto bind = [](const engine::Ref<UINode>& button, std::function<void()> action) {
        if (button) button->UIbtn()->bindonClick = [action = std::move(action)](GeneralUIBtn*) { action(); };
    };
    bind(profileButton, [self] {
        if (self) self->ClickButton(self->profileButtonToggle.get(), 0);
    });
    bind(flyButton, [self] {
        if (self) self->ClickButton(self->flyButtonToggle.get(), 1);
    });
    bind(historyButton, [self] {
        if (self) self->ClickButton(self->historyButtonToggle.get(), 2);
    });
    bind(openButton, [self] {
        if (self) self->FreshIntroUI(true);
    });
    bind(backButton, [self] {
        if (self) self->FreshIntroUI(false);
    });
    bind(ARButton, [] { clickARButtonHandle(); });
    // These areas stay hidden until FreshScan(false) has a page to show.
    ShowNode(introTextArea, false);
    ShowNode(hintText, false);
    ShowNode(ARButtonArea, false);
}

void UILookSkyRiliManager::FreshScan(bool isOpen) {
    if (isOpen) {
        FreshScanOverlay(true);
        switchOff(profileButtonToggle);
        switchOff(flyButtonToggle);
        switchOff(historyButtonToggle);
        // Cancels a hint still waiting for its delay, so that it cannot appear over the scan view.
        stopAllTasks();
        return;
    }
    FreshScanOverlay(false);
    ShowNode(introTextArea, false);
    ShowNode(hintText, false);
    ShowNode(ARButtonArea, true);
    const std::shared_ptr<DisplayLookSkyRiliData> page = displayLookSkyRiliData;
    if (page) SetPicture(title.get(), page->title());
    ShowNode(title, true);
    ShowNode(intro, false);
    ShowNode(introTextArea, true);
    // Restarting the task gives a page opened during the previous page's delay its own full wait.
    stopTask(kHintTask);
    startTask(kHintTask, showHintLater());
    // Without a page the layout and the hint timer are still set up; only the page's text and
    // pictures are left out.
    if (!page) return;
    if (const std::string hint = page->hinttext(); !hint.empty() && hintText) {
        if (auto* text = hintText->sceneObject().getComponentInChildren<engine::Text>(true)) {
            text->text = WebARLogicFrame::TableData::CheckRichText(hint);
        }
    }
    setTabPictures(profileButton, page->profileButtonBackground(), page->profileButtonCheckmark());
    setTabPictures(flyButton, page->flyButtonBackground(), page->flyButtonCheckmark());
    setTabPictures(historyButton, page->historyButtonBackground(), page->historyButtonCheckmark());
}

engine::FrameTask<> UILookSkyRiliManager::showHintLater() {
    co_await engine::WaitSeconds{kHintDelay};
    ShowNode(hintText, true);
}

void UILookSkyRiliManager::setTabPictures(const engine::Ref<UINode>& tab, const std::string& background,
                                          const std::string& checkmark) {
    if (!tab) return;
    SetPicture((*tab)["Background"], background);
    SetPicture((*tab)["Background/Checkmark"], checkmark);
}

// Swaps the title bar and the intro, of which one shows at a time. Opening starts on the profile
// tab, whichever tab was used last, and so also starts its narration. Closing stops the narration
// but leaves the background music alone.
void UILookSkyRiliManager::FreshIntroUI(bool isOpen) {
    if (isOpen) {
        // The other two toggles are cleared here because ClickButton only switches its own toggle
        // on.
        switchOff(flyButtonToggle);
        switchOff(historyButtonToggle);
        ClickButton(profileButtonToggle.get(), 0);
    } else if (auto* audio = AudioAnimatorController::Instance.get()) {
        audio->StopVoiceOverAudio();
    }
    ShowNode(title, !isOpen);
    ShowNode(intro, isOpen);
}

// Selects a tab: 0 is profile, 1 fly, 2 history. The toggle is set in code because FreshIntroUI
// also calls this without a click. The click sound and the stop of the old narration come before
// the page test, so they happen even without a page.
void UILookSkyRiliManager::ClickButton(engine::Toggle* toggle, int index) {
    if (toggle) toggle->isOn(true);
    AudioAnimatorController* audio = AudioAnimatorController::Instance.get();
    if (audio) {
        audio->PlayEffectSound(kButtonSound);
        audio->StopVoiceOverAudio();
    }
    const std::shared_ptr<DisplayLookSkyRiliData> page = displayLookSkyRiliData;
    if (!page) return;
    std::string sound, picture;
    switch (index) {
        case 0: sound = page->profilesound(), picture = page->profiletext(); break;
        case 1: sound = page->flysound(), picture = page->flytext(); break;
        case 2: sound = page->historysound(), picture = page->historytext(); break;
        // An unknown index leaves the picture as it was and starts no narration.
        default: return;
    }
    if (audio) audio->PlayVoiceOverSound(sound);
    SetPicture(intro.get(), picture);
}

}  // namespace Com::Ostrel::App
