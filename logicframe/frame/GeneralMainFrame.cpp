#include "logicframe/frame/GeneralMainFrame.h"

#include "clientframe/update/UpdateResourceManager.h"
#include "clientframe/update/UpdateStorage.h"
#include "engine/core/Log.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/TableData.h"
#include "logicframe/frame/SceneFrame.h"

namespace Com::Ostrel::WebARLogicFrame {

using OstrelClientFrame::UpdateOutcome;
using OstrelClientFrame::UpdateResourceManager;

void GeneralMainFrame::onCreate() {
    Instance = this;
    // The app's resource manager may already run (the root frame's, for the start scene's
    // windows); the loading frame brings its own otherwise.
    if (!GameResources::instance) sceneObject().addComponent<GameResources>();
}

void GeneralMainFrame::onDestroy() {
    // Another frame may have registered itself since, so only the one still registered clears the
    // reference.
    if (Instance.get() == this) Instance.reset();
}

void GeneralMainFrame::onFirstFrame() {
    engine::dontDestroyOnLoad(&sceneObject());
    // The flag is static: a second loading frame in the same run finds it set and does not start
    // the chain again.
    if (sequenceStarted_) return;
    StartSequence();
}

void GeneralMainFrame::StartSequence() {
    sequenceStarted_ = true;
    loadFailed_ = false;
    OstrelClientFrame::UpdateStorage::ResetForRun();
    GeneralMainStartCallBack();
    UpdateResourceManager::MustUpdate = 1;
    // A failed update leaves the installed set as it was: start-up goes on with it (the run's
    // error is in the log).
    UpdateResourceManager::StartUpdateHandle([](const UpdateOutcome&) { StartLoadInitResources(); },
                                             updatePreloaderCallBack,
                                             [](const std::string& reason) { ReportLoadFailure(reason); });
}

void GeneralMainFrame::StartLoadInitResources() {
    GameResources::InitResourceBinder([] {
        GameResources::LoadResForBinder(
            "NormalRes",
            [](bool ok, const std::vector<std::string>& failures) {
                if (!ok) {
                    // The base set is incomplete: the main scene would start without its
                    // catalog or windows, so start-up stops here with the names.
                    std::string names;
                    // The separator is added only once there is text before it, so failures "a"
                    // and "b" give "a,b".
                    for (const auto& f : failures) names += (names.empty() ? "" : ",") + f;
                    ReportLoadFailure(names);
                    return;
                }
                LoadOverHandle();
            },
            loadNormalPreloaderCallBack, {});
    });
}

void GeneralMainFrame::LoadOverHandle() {
    TableData::Instance().initTableData();
    AppData::InitData();
    // Set only after both catalog steps have returned; from here on RetryLoad does nothing.
    loadAllOver = true;
    EnterGame();
}

void GeneralMainFrame::EnterGame() {
    GeneralMainLoadOverCallBack();
    SceneFrame::EnterSceneByName(GameScene);
}

void GeneralMainFrame::ReportLoadFailure(const std::string& given) {
    // Nothing could be loaded: a folder that cannot take content is named as well.
    std::string reason = given;
    if (const auto& problem = OstrelClientFrame::UpdateStorage::Current()) {
        const std::string text = problem->describe();
        if (reason.find(text) == std::string::npos) reason = reason.empty() ? text : reason + "\n" + text;
    }
    engine::Log::Error("启动加载失败: {0}", reason);
    loadFailed_ = true;
    loadFailure_ = reason;
    LoadFailCallBack(reason);
}

void GeneralMainFrame::RetryLoad() {
    // StartSequence clears loadFailed_, so a running sequence is turned away by the first test and
    // a finished one by the second.
    if (!loadFailed_ || loadAllOver) return;
    engine::Log::Info("重新开始启动加载");
    ResetForRun();
    UpdateResourceManager::ResetForRun();
    StartSequence();
}

// The text in loadFailure_ is not cleared here and stays until the next failure, so LoadFailed
// must be asked first.
void GeneralMainFrame::ResetForRun() {
    sequenceStarted_ = false;
    loadFailed_ = false;
    loadAllOver = false;
    TableData::ResetForRun();
    GameResources::ResetForRun();
}

}  // namespace Com::Ostrel::WebARLogicFrame
