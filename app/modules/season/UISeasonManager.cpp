/*
 * Runs a season card's window through two timed contents. Open stores the card in a static member,
 * FreshScan(false) shows the first picture with its narration and starts a named task, and that
 * task calls ChangeContent for the second picture and the poem. CloseUI undoes this, and the scan
 * window's reset action reaches it only while this window is enabled.
 */
#include "app/modules/season/UISeasonManager.h"

#include "app/audio/AudioManager.h"
#include "app/windows/UIScan.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::UINode;

UISeasonManager* UISeasonManager::Open(std::shared_ptr<SeasonInfo> _seasoninfo) {
    seasoninfo = std::move(_seasoninfo);
    return Open();
}

UISeasonManager* UISeasonManager::Open(OstrelClientFrame::UIManager* uiparent, std::shared_ptr<SeasonInfo> _seasoninfo,
                                       const std::function<void()>& callback) {
    MyManager = engine::Ref<OstrelClientFrame::UIManager>(uiparent);
    UISeasonManager* window = Open(std::move(_seasoninfo));
    if (callback) callback();
    return window;
}

void UISeasonManager::onCreate() {
    ContentModuleWindow::onCreate();
    contentImage = require("ContentPanelBG/ContentImage");
    poemPanel = require("PoemPanelBG");
    poemImage = require("PoemPanelBG/PoemImage");
}

void UISeasonManager::onEnable() { UIScan::clickARButtonHandle.add(this, &UISeasonManager::CloseUI); }

void UISeasonManager::onDisable() {
    UIScan::clickARButtonHandle.remove(this, &UISeasonManager::CloseUI);
    stopTask(kChangeTask);
    if (poemPanel) poemPanel->active(false);
}

void UISeasonManager::FreshScan(bool isOpen) {
    // Stops the earlier card's timer first, on both paths, so that it cannot fire into the content
    // set up below.
    stopTask(kChangeTask);
    if (isOpen) {
        CloseUI();
        return;
    }
    FreshScanOverlay(false);
    // The static member can be replaced by a later Open, so the task gets its own copy of the
    // pointer to compare when it wakes.
    const std::shared_ptr<SeasonInfo> card = seasoninfo;
    if (!card) {
        engine::Log::Error("SeasonUIPanel has no card to show");
        return;
    }
    SetPicture(contentImage, card->contentuinamea());
    nowaudioname = card->audioa();
    const auto clip = AudioManager::PlaySound(*nowaudioname);
    // A narration of 4.5 seconds gives a wait of 5.5; without a clip the second content follows
    // after 1 second.
    freshtimer = (clip ? clip->length() : 0.0f) + 1.0f;
    startTask(kChangeTask, changeAfter(freshtimer, card));
}

engine::FrameTask<> UISeasonManager::changeAfter(float seconds, std::shared_ptr<SeasonInfo> card) {
    co_await engine::WaitSeconds{seconds};
    // Cancelled with the card; a card shown since then has cancelled this one too.
    if (card == seasoninfo) ChangeContent();
}

void UISeasonManager::ChangeContent() {
    const std::shared_ptr<SeasonInfo> card = seasoninfo;
    if (!card) return;
    SetPicture(contentImage, card->contentuinameb());
    SetPicture(poemImage, card->poemuiname());
    // The poem panel stays on from here until onDisable switches it off.
    if (poemPanel) poemPanel->active(true);
    engine::Log::Info("SeasonUIPanel shows the poem {0}", card->poemuiname());
    nowaudioname = card->audiob();
    AudioManager::PlaySound(*nowaudioname);
}

void UISeasonManager::CloseUI() {
    stopTask(kChangeTask);
    UIScan::FreshList(true, false);
    // The sound is stopped only if this window has a narration on record; the reset below then
    // keeps a repeated CloseUI from stopping a sound started elsewhere.
    if (nowaudioname && !nowaudioname->empty()) AudioManager::StopSound();
    nowaudioname.reset();
    active(false);
}

}  // namespace Com::Ostrel::App
