#pragma once
// The loading frame: on the loading scene it runs the start-up update of the base set, loads
// the resource binders and the base resources, builds the catalog and enters the main scene.
// It survives every scene load and runs its sequence once per run.
#include <string>

#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "clientframe/resources/PreLoaderCallBack.h"
#include "engine/core/Action.h"

namespace Com::Ostrel::WebARLogicFrame {

class GeneralMainFrame : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<GeneralMainFrame> Instance;
    inline static bool loadAllOver = false;
    // The scene start-up enters once everything is loaded: the main scene, or the scene of a
    // build that runs without the main menu (the app's root frame sets it from its deployment).
    inline static std::string GameScene = "MainScene";
    // The loading cover, set by the root frame.
    inline static engine::Ref<OstrelClientFrame::UINode> UILoading;

    inline static engine::Action<> GeneralMainStartCallBack;
    inline static engine::Action<> GeneralMainLoadOverCallBack;
    inline static OstrelClientFrame::PreLoaderCallBack updatePreloaderCallBack;
    inline static OstrelClientFrame::PreLoaderCallBack loadNormalPreloaderCallBack;
    inline static OstrelClientFrame::PreLoaderCallBack loadAllPreloaderCallBack;
    inline static OstrelClientFrame::IndexCallBack loadAllIndexCallBack;
    // Start-up cannot go on (no content configuration, a failed update check, a missing
    // binder): the reason, for the load window to show with a retry.
    inline static engine::Action<const std::string&> LoadFailCallBack;

    static void ShowLoading() {}
    static void CloseLoading() {}

    // Where a step of the sequence cannot continue: logs the reason as an error and tells
    // LoadFailCallBack, so the sequence never stops without a word.
    static void ReportLoadFailure(const std::string& reason);

    // Whether start-up stopped at a failure (until RetryLoad starts it again).
    static bool LoadFailed() { return loadFailed_; }
    static const std::string& LoadFailure() { return loadFailure_; }
    // After a failure: forgets the run's state and runs the whole sequence again, from the
    // update check on. Does nothing while the sequence is running or once it has succeeded.
    static void RetryLoad();

    static void StartLoadInitResources();
    static void LoadOverHandle();
    static void EnterGame();

    // Forgets the run's state (for a fresh run in the same process).
    static void ResetForRun();

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void onDestroy() override;

private:
    static void StartSequence();
    inline static bool sequenceStarted_ = false;
    inline static bool loadFailed_ = false;
    inline static std::string loadFailure_;
};

}  // namespace Com::Ostrel::WebARLogicFrame
