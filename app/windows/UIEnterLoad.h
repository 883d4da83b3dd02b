#pragma once
// The load window of the loading scene: one bar across the three phases of start-up, the
// content update (0 to 0.5), the base loading (0.5 to 0.7) and a catalog-wide loading
// (0.7 to 1). It listens to the loading frame's callbacks while enabled.
//
// A writable folder that cannot take content (full, read-only, not a folder) while start-up
// goes on with what is there shows in the hint line under the bar.
//
// When start-up cannot go on, the bar gives way to "BG/Fail": the reason in "BG/Fail/Message"
// and the button "BG/Fail/ButtonRetry", which runs the loading sequence again.
#include <string>

#include "clientframe/node/UINode.h"
#include "clientframe/update/UpdateStorage.h"
#include "engine/core/Action.h"
#include "engine/ui/Image.h"

namespace Com::Ostrel::App {

class UIEnterLoad : public OstrelClientFrame::UINode {
public:
    engine::Ref<engine::Image> loadProgress;
    float currentProgress = 0;
    int allLentgh = 1;
    int currentIndex = 1;

    void FreshDownloadProgress(const std::string& text, int currentCount, int allNum, float progress);
    void FreshloadNormalProgress(const std::string& text, int currentCount, int allNum, float progress);
    void FreshloadAllProgress(const std::string& text, int currentCount, int allNum, float progress);
    void FreshloadAllIndex(int allLentgh, int currentIndex);
    void LoadOver();

    // Shows the failure card with `reason` and the retry button.
    void ShowLoadFailure(const std::string& reason);
    // Hides the failure card, empties the bar and starts the loading sequence again.
    void RetryLoad();
    // Shows what keeps the writable folder from taking content in the hint line "BG/Tip"
    // (start-up goes on with the content there is).
    void ShowStorageNotice(const OstrelClientFrame::StorageProblem& problem);

    // The bar's fill after every change, and the message when the failure card shows (the
    // headless terminal view follows both).
    inline static engine::Action<float> BarChanged;
    inline static engine::Action<const std::string&> FailureShown;
    // The storage notice, in full, when it shows.
    inline static engine::Action<const std::string&> NoticeShown;

    // The fraction of a phase's items done: the current item's own progress plus the items
    // before it, over the item count (0 for an empty phase).
    static float ItemFraction(int currentCount, int allNum, float progress);

protected:
    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;

private:
    void fill(float amount);
    void showBar(bool shown);
    bool subscribed_ = false;
    bool noticeShown_ = false;
    engine::Action<const OstrelClientFrame::StorageProblem&>::Token noticeToken_{};
};

}  // namespace Com::Ostrel::App
