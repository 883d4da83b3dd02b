/*
 * Translates the loading frame's callbacks into one bar value and shows start-up problems. Each
 * progress callback goes through ItemFraction, is scaled into its phase's part of the bar and ends
 * in fill, which also reports it through BarChanged. The subscriptions last from onEnable to
 * onDisable, while the nodes are looked up in onFirstFrame, which also picks up problems reported
 * before it. RetryLoad puts the window back to its starting state before it restarts the sequence.
 */
#include "app/windows/UIEnterLoad.h"

#include <algorithm>

#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/UIManager.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;
using WebARLogicFrame::GeneralMainFrame;

void UIEnterLoad::onEnable() {
    // Keeps a repeated enable from adding the handlers twice; onDisable clears the flag, so the
    // two stay paired.
    if (subscribed_) return;
    subscribed_ = true;
    GeneralMainFrame::updatePreloaderCallBack.add(this, &UIEnterLoad::FreshDownloadProgress);
    GeneralMainFrame::loadNormalPreloaderCallBack.add(this, &UIEnterLoad::FreshloadNormalProgress);
    GeneralMainFrame::loadAllPreloaderCallBack.add(this, &UIEnterLoad::FreshloadAllProgress);
    GeneralMainFrame::loadAllIndexCallBack.add(this, &UIEnterLoad::FreshloadAllIndex);
    GeneralMainFrame::GeneralMainLoadOverCallBack.add(this, &UIEnterLoad::LoadOver);
    GeneralMainFrame::LoadFailCallBack.add(this, &UIEnterLoad::ShowLoadFailure);
    // A lambda cannot be named again for removal as the methods above can, so its token is kept
    // for onDisable.
    noticeToken_ = OstrelClientFrame::UpdateStorage::Noticed.add(
        [self = engine::Ref<UIEnterLoad>(this)](const OstrelClientFrame::StorageProblem& problem) {
            if (self) self->ShowStorageNotice(problem);
        });
}

void UIEnterLoad::onDisable() {
    if (!subscribed_) return;
    subscribed_ = false;
    GeneralMainFrame::updatePreloaderCallBack.remove(this, &UIEnterLoad::FreshDownloadProgress);
    GeneralMainFrame::loadNormalPreloaderCallBack.remove(this, &UIEnterLoad::FreshloadNormalProgress);
    GeneralMainFrame::loadAllPreloaderCallBack.remove(this, &UIEnterLoad::FreshloadAllProgress);
    GeneralMainFrame::loadAllIndexCallBack.remove(this, &UIEnterLoad::FreshloadAllIndex);
    GeneralMainFrame::GeneralMainLoadOverCallBack.remove(this, &UIEnterLoad::LoadOver);
    GeneralMainFrame::LoadFailCallBack.remove(this, &UIEnterLoad::ShowLoadFailure);
    OstrelClientFrame::UpdateStorage::Noticed.remove(noticeToken_);
}

void UIEnterLoad::onFirstFrame() {
    engine::SceneObject* bar = requireObject("BG/Load/progress");
    loadProgress = bar ? bar->getComponent<engine::Image>() : nullptr;
    OstrelClientFrame::UIManager::WindowShown(name());
    fill(0);
    if (UINode* retry = (*this)["BG/Fail/ButtonRetry"]) {
        engine::Ref<UIEnterLoad> self(this);
        retry->UIbtn()->bindonClick = [self](GeneralUIBtn*) {
            if (self) self->RetryLoad();
        };
    }
    // A failure (or a notice) reported before this window's first frame still shows.
    if (const auto& problem = OstrelClientFrame::UpdateStorage::Current(); problem && !noticeShown_) ShowStorageNotice(*problem);
    // Comes after the notice: the failure card hides the hint line, and a retry brings it back
    // with the notice's text.
    if (GeneralMainFrame::LoadFailed()) ShowLoadFailure(GeneralMainFrame::LoadFailure());
}

// currentCount is 1-based: item 3 of 4, half done, gives (0.5 + 2) / 4 = 0.625. A count of 0 is
// treated like 1, so the result does not drop below the item's own share.
float UIEnterLoad::ItemFraction(int currentCount, int allNum, float progress) {
    if (allNum <= 0) return 0;
    return (progress + static_cast<float>(std::max(currentCount - 1, 0))) / static_cast<float>(allNum);
}

void UIEnterLoad::showBar(bool shown) {
    // The bar with its frame and its hint line.
    for (const char* part : {"BG/Load", "BG/LoadFrame", "BG/TipBadge", "BG/Tip"}) {
        if (engine::SceneObject* o = gObject(part)) o->setActive(shown);
    }
}

void UIEnterLoad::fill(float amount) {
    // Progress can arrive before the first frame has found the image; listeners still get the
    // value.
    if (loadProgress) loadProgress->fillAmount = amount;
    BarChanged(amount);
}

void UIEnterLoad::FreshDownloadProgress(const std::string&, int currentCount, int allNum, float progress) {
    engine::Log::Info("{0}++++++{1}++++++++{2}", currentCount, allNum, progress);
    currentProgress = ItemFraction(currentCount, allNum, progress) * 0.5f;
    fill(currentProgress);
    engine::Log::Info("Download{0}%", static_cast<int>(currentProgress * 100));
}

void UIEnterLoad::FreshloadNormalProgress(const std::string&, int currentCount, int allNum, float progress) {
    engine::Log::Info("{0}++++++{1}++++++++{2}", currentCount, allNum, progress);
    const float item = ItemFraction(currentCount, allNum, progress);
    // An item fraction of 0.5 fills the bar to 0.6, but the log line reports the phase's own 50%.
    currentProgress = item * 0.2f + 0.5f;
    fill(currentProgress);
    engine::Log::Info("load{0}%", static_cast<int>(item * 100));
}

void UIEnterLoad::FreshloadAllProgress(const std::string&, int currentCount, int allNum, float progress) {
    engine::Log::Info("{0}++++++{1}++++++++{2}+++++++{3}+++++++{4}", currentCount, allNum, progress, currentIndex,
                      allLentgh);
    const float item = ItemFraction(currentCount, allNum, progress);
    // Here currentProgress is the fraction of this phase, not of the bar as in the other two. In
    // pass 2 of 2 with half the items done it is (0.5 + 1) / 2 = 0.75, and the bar stands at
    // 0.925.
    currentProgress = allLentgh > 0 ? (item + static_cast<float>(currentIndex - 1)) / static_cast<float>(allLentgh) : 0;
    fill(currentProgress * 0.3f + 0.7f);
    engine::Log::Info("loadAll{0}%", static_cast<int>(currentProgress * 100));
}

// index counts from 0 and currentIndex from 1. This has to run before the progress calls of its
// pass, which divide by the length stored here.
void UIEnterLoad::FreshloadAllIndex(int length, int index) {
    allLentgh = length;
    currentIndex = index + 1;
}

void UIEnterLoad::LoadOver() {
    // Fills the bar whatever phase came last, since the earlier phases alone end at 0.5 or 0.7.
    fill(1);
    engine::Log::Info("初始化加载完成");
}

void UIEnterLoad::ShowLoadFailure(const std::string& reason) {
    engine::SceneObject* card = requireObject("BG/Fail");
    // Without a card the bar stays visible and FailureShown is not sent.
    if (!card) return;
    std::string message = "启动加载失败，请检查网络后点击“重试”。";
    if (!reason.empty()) message += "\n" + reason;
    if (engine::SceneObject* text = gObject("BG/Fail/Message")) {
        if (auto* t = text->getComponent<engine::Text>()) t->text = message;
    }
    showBar(false);
    card->setActive(true);
    FailureShown(message);
}

void UIEnterLoad::ShowStorageNotice(const OstrelClientFrame::StorageProblem& problem) {
    if (noticeShown_) return;  // the first problem of a start-up is the one told
    noticeShown_ = true;
    if (engine::SceneObject* tip = gObject("BG/Tip")) {
        if (auto* t = tip->getComponent<engine::Text>()) t->text = problem.headline();
    }
    // Sent even when the hint line is absent; the line gets only the headline, listeners the full
    // text.
    NoticeShown(problem.text());
}

void UIEnterLoad::RetryLoad() {
    // Without a recorded failure nothing is reset, so a click cannot empty the bar of a running
    // load.
    if (!GeneralMainFrame::LoadFailed()) return;
    if (engine::SceneObject* card = gObject("BG/Fail")) card->setActive(false);
    showBar(true);
    // Lets the new run report its own storage problem.
    noticeShown_ = false;
    currentProgress = 0;
    fill(0);
    // Comes last, so that a callback raised during the restart finds the window already reset and
    // a new failure card is not hidden again.
    GeneralMainFrame::RetryLoad();
}

}  // namespace Com::Ostrel::App
