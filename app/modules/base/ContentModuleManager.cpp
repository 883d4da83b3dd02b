/*
 * Drives a module from its tracker's notifications: the first frame adds the display part and
 * binds the handlers, a found target passes a row of checks before anything opens, and a lost one
 * is handled by the current mode. The module's own behaviour comes in through the virtual hooks.
 * AppData::isTracking is shared beyond this object, so in detached mode a model shown elsewhere
 * also blocks a new find.
 */
#include "app/modules/base/ContentModuleManager.h"

#include "app/backend/AccountNetManager.h"
#include "app/frame/MainLogicManager.h"
#include "app/modules/base/ModuleBinderRegistry.h"
#include "engine/core/Log.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/frame/GeneralMainFrame.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using WebARLogicFrame::AppData;
using WebARLogicFrame::DisplayInfo;

namespace {

void logMissingAnchor(const std::string& targetKey) { engine::Log::Error("检测到未实现的识别图{0}", targetKey); }

}  // namespace

void ContentModuleManager::onEnable() { loadTables(); }

void ContentModuleManager::onFirstFrame() {
    isDivorceding = true;
    if (!prepareModule()) return;
    // Comes before the binding, because a found notification asks modelDisplay() for the part
    // added here.
    InitList();
    ostrelARTracker = findTracker();
    if (!ostrelARTracker) {
        // The set-up still runs on to moduleReady() and CloseLoading(), so the loading view does
        // not stay up for want of a tracker.
        engine::Log::Error("{0} found no tracker: its targets are not recognised", name());
    } else {
        engine::Ref<ContentModuleManager> self(this);
        ostrelARTracker->BinderOnImageFound([self](const std::string& key) {
            if (self) self->OnImageFoundHandle(key);
        });
        ostrelARTracker->BinderOnImageLost([self](const std::string& key) {
            if (self) self->OnImageLostHandle(key);
        });
    }
    moduleReady();
    WebARLogicFrame::GeneralMainFrame::CloseLoading();
}

WebARLogicFrame::OstrelARTracker* ContentModuleManager::findTracker() const {
    if (MainLogicManager* main = MainLogicManager::instance.get(); main && main->ostrelARTracker) return main->ostrelARTracker.get();
    return ModuleBinderRegistry::SceneTracker();
}

// Both conditions are needed: in attached mode a second target is still handled while a model
// shows.
bool ContentModuleManager::ignoresFound() const { return isDivorceding && AppData::isTracking; }

GameNode* ContentModuleManager::anchorOf(const std::string& targetKey) const {
    return ostrelARTracker ? ostrelARTracker->anchor(targetKey) : nullptr;
}

void ContentModuleManager::OnImageFoundHandle(const std::string& targetKey) {
    if (ignoresFound()) return;
    if (!ownsTarget(targetKey)) return;
    GameNode* anchor = anchorOf(targetKey);
    if (!anchor) {
        if (logsMissingAnchorWhenFound()) logMissingAnchor(targetKey);
        return;
    }
    onTargetAccepted(targetKey);
    // Two levels of none: a null pointer means the module keeps no key, an empty optional means no
    // target is current.
    if (std::optional<std::string>* key = nowTargetKey()) *key = targetKey;
    // Set before the content opens; undoFound() takes it back if nothing could be shown.
    AppData::isTracking = true;
    openWindow(targetKey);
    // Detached content gets no parent, so it does not follow the target's anchor, though the
    // anchor had to exist to get this far.
    if (!openContent(targetKey, isDivorceding ? nullptr : anchor)) {
        undoFound();
        return;
    }
    report(targetKey);
}

bool ContentModuleManager::openContent(const std::string& targetKey, GameNode* parent) {
    WebARLogicFrame::DisplayARTrackerModel* display = modelDisplay();
    if (!display) {
        engine::Log::Error("{0} has no display model: the target \"{1}\" is not shown", name(), targetKey);
        return false;
    }
    // The result of the call is read from the display's own isTracking flag.
    display->FoundModel(targetKey, parent);
    // The display model logs a model it cannot make; then nothing is on show.
    return display->isTracking;
}

void ContentModuleManager::undoFound() {
    closeWindow();
    if (std::optional<std::string>* key = nowTargetKey()) key->reset();
    AppData::isTracking = false;
}

void ContentModuleManager::report(const std::string& targetKey) {
    const auto* entry = DisplayInfo::NowDisplayInfoDic.get(targetKey);
    // Covers a key without an entry as well as an entry holding an empty pointer.
    if (!entry || !*entry) {
        engine::Log::Error("The target \"{0}\" is not in the catalog: its scan is not reported", targetKey);
        return;
    }
    const DisplayInfo& info = **entry;
    if (AccountNetManager* net = AccountNetManager::Instance.get()) net->ScanARProduct(info);
    engine::Log::Info("发送埋点：{0}：{1}", info.id, info.name());
}

void ContentModuleManager::OnImageLostHandle(const std::string& targetKey) {
    if (!ownsTarget(targetKey)) return;
    if (std::optional<std::string>* key = nowTargetKey()) key->reset();
    // AppData::isTracking is not cleared here: while the model stays, ignoresFound() goes on
    // refusing new finds.
    if (isDivorceding) {
        onDetachedLost(targetKey);
        return;
    }
    if (!anchorOf(targetKey)) {
        logMissingAnchor(targetKey);
        return;
    }
    lostContent(targetKey);
}

void ContentModuleManager::lostContent(const std::string& targetKey) {
    if (WebARLogicFrame::DisplayARTrackerModel* display = modelDisplay()) display->LostModel(targetKey);
}

}  // namespace Com::Ostrel::App
