/*
 * Turns tracker notifications for animal cards into a model on show, an open window and a scan
 * report. The tables are loaded on enable because both handlers look the card up there; the first
 * frame then prepares the display model and subscribes to the tracker. A found card must pass
 * several checks before the shared AppData::isTracking flag is set, and the flag is cleared again
 * if no model results.
 */
#include "app/modules/animal/AnimalManager.h"

#include "app/backend/AccountNetManager.h"
#include "app/frame/MainLogicManager.h"
#include "app/modules/animal/AnimalTableData.h"
#include "app/modules/animal/DisplayAnimalModel.h"
#include "app/modules/animal/UIAnimalManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::AppData;
using WebARLogicFrame::DisplayInfo;

void AnimalManager::onCreate() { Instance = this; }

void AnimalManager::onEnable() { AnimalTableData::Instance().initTableData(); }

void AnimalManager::onFirstFrame() {
    isDivorceding = true;
    InitList();
    if (MainLogicManager* main = MainLogicManager::instance.get()) ostrelARTracker = main->ostrelARTracker;
    if (!ostrelARTracker) {
        engine::Log::Error("AnimalManager found no tracker: the animal cards are not recognised");
    } else {
        // Nothing here unsubscribes on destroy, so each callback tests its reference before
        // calling the manager.
        engine::Ref<AnimalManager> self(this);
        ostrelARTracker->BinderOnImageFound([self](const std::string& key) {
            if (self) self->OnImageFoundHandle(key);
        });
        ostrelARTracker->BinderOnImageLost([self](const std::string& key) {
            if (self) self->OnImageLostHandle(key);
        });
    }
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
}

void AnimalManager::onDestroy() {
    // A newer manager may have taken over Instance in onCreate; its registration must survive this
    // one's end.
    if (Instance.get() == this) Instance.reset();
}

void AnimalManager::InitList() {
    auto* model = sceneObject().getComponent<DisplayAnimalModel>();
    if (!model) model = sceneObject().addComponent<DisplayAnimalModel>();
    displayARTrackerModel = model;
    model->isDivorced = false;
}

void AnimalManager::OnImageFoundHandle(const std::string& targetKey) {
    if (isDivorceding && AppData::isTracking) return;
    // A key without a row is dropped silently, since it is no animal card; a known card without an
    // anchor is logged.
    if (!AnimalTableData::Instance().displayRow(targetKey)) return;
    OstrelClientFrame::GameNode* anchor = ostrelARTracker ? ostrelARTracker->anchor(targetKey) : nullptr;
    if (!anchor) {
        engine::Log::Error("检测到未实现的识别图{0}", targetKey);
        return;
    }
    WebARLogicFrame::DisplayARTrackerModel* display = displayARTrackerModel.get();
    if (!display) return;
    NowTargetKey = targetKey;
    AppData::isTracking = true;
    UIAnimalManager::Open();
    display->FoundModel(targetKey, isDivorceding ? nullptr : anchor);
    // The outcome is read from the display's own flag, because AppData::isTracking was already set
    // before the attempt.
    if (!display->isTracking) {
        // The model could not be made (logged by the display model): nothing is on show.
        UIAnimalManager::Close();
        NowTargetKey.reset();
        AppData::isTracking = false;
        return;
    }
    report(targetKey);
}

void AnimalManager::report(const std::string& targetKey) {
    const auto* entry = DisplayInfo::NowDisplayInfoDic.get(targetKey);
    // Both the lookup result and the reference it points to can be empty, so both are tested
    // before the double dereference.
    if (!entry || !*entry) {
        engine::Log::Error("The animal card \"{0}\" is not in the catalog: its scan is not reported", targetKey);
        return;
    }
    const DisplayInfo& info = **entry;
    if (AccountNetManager* net = AccountNetManager::Instance.get()) net->ScanARProduct(info);
    engine::Log::Info("发送埋点：{0}：{1}", info.id, info.name());
}

void AnimalManager::OnImageLostHandle(const std::string& targetKey) {
    if (!AnimalTableData::Instance().displayRow(targetKey)) return;
    NowTargetKey.reset();
    // When detached, only the current key is cleared; the model and AppData::isTracking stay as
    // they are.
    if (isDivorceding) return;
    if (!ostrelARTracker || !ostrelARTracker->anchor(targetKey)) {
        engine::Log::Error("检测到未实现的识别图{0}", targetKey);
        return;
    }
    if (displayARTrackerModel) displayARTrackerModel->LostModel(targetKey);
}

}  // namespace Com::Ostrel::App
