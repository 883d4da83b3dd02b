/*
 * Takes one catalog menu from its record to an opened page or a started scan. FreshList stores the
 * record and shows the jump hint for a web entry or the hint that fits the pack's state. A press
 * then runs through InitialLoad to DoMenuUpdateRes, which downloads and starts LoadResForMenu, or
 * through JumpURL, which scans at once or first loads through LoadMenuRes. busy_ locks the single
 * entry meanwhile, and the two AppData flags make entries queue for downloads and loads.
 */
#include "app/windows/UIMainMenuContent.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/windows/UILoadingProgress.h"
#include "app/windows/UIMainWindow.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/GeneralUIIcon.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/Operation.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/ui/Text.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/TableData.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;
using OstrelClientFrame::UpdateResourceManager;
using OstrelClientFrame::UpdateState;
using WebARLogicFrame::AppData;

namespace {

void show(const engine::Ref<UINode>& node, bool on) {
    if (node) node->active(on);
}

// Holds one of the shared busy flags for a running download or load, and gives it back however
// the task ends: finished, failed, or stopped with its entry. A stopped load for a scan also
// takes the progress window away.
class FlagHold {
public:
    // The flag is taken without a test, so the caller has to wait until it is false first. Only
    // its address is kept, so it must outlive the hold.
    FlagHold(bool& flag, bool closesProgress) : flag_(&flag), closesProgress_(closesProgress) {
        *flag_ = true;
    }
    ~FlagHold() { release(false); }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;
    // Done as planned: the flag goes, nothing else.
    void release(bool asPlanned) {
        // A null flag_ marks a hold already given back. Without this the destructor, running after
        // an explicit release, would clear the flag a second time, perhaps while another entry's
        // task holds it.
        if (!flag_) return;
        *flag_ = false;
        flag_ = nullptr;
        if (!asPlanned && closesProgress_) UILoadingProgress::Close();
    }

private:
    bool* flag_;
    bool closesProgress_;
};

}  // namespace

void UIMainMenuContent::onCreate() {
    icon = (*this)["icon"];
    downloadHint = require("DownLoad");
    updateHint = require("Update");
    normalHint = require("Normal");
    jumpHint = require("Jump");
    DownloadProgress = require("DownloadProgress");
    DownloadProgressIma = (*this)["DownloadProgress/DownloadImage"];
    if (DownloadProgressIma) DownloadProgressImage = DownloadProgressIma->sceneObject().getComponent<engine::Image>();
    DownloadProgressText = (*this)["DownloadProgress/DownloadText"];

    engine::Ref<UIMainMenuContent> self(this);
    auto bind = [&](const char* path, void (UIMainMenuContent::*handler)()) {
        UINode* node = (*this)[path];
        if (!node) return;
        node->UIbtn()->bindonClick = [self, handler](GeneralUIBtn*) {
            if (self) (self.get()->*handler)();
        };
    };
    bind("DownLoad/DownLoadButton", &UIMainMenuContent::InitialLoad);
    bind("Update/UpdateButton", &UIMainMenuContent::InitialLoad);
    bind("Normal", &UIMainMenuContent::InitialLoad);
    bind("Jump/JumpButton", &UIMainMenuContent::JumpURL);
    hideHints();
    show(jumpHint, false);
    show(DownloadProgress, false);
}

void UIMainMenuContent::onEnable() {
    // An entry whose download or load stopped with it (its tasks end when it goes inactive)
    // gets its action back.
    if (busy_ && runningTaskCount() == 0) restore();
}

std::string UIMainMenuContent::menuName() const {
    if (!menudata) return {};
    std::string n = menudata->name();
    return n.empty() ? std::to_string(menudata->id) : n;
}

void UIMainMenuContent::hideHints() {
    show(downloadHint, false);
    show(updateHint, false);
    show(normalHint, false);
}

void UIMainMenuContent::FreshList(std::shared_ptr<WebARLogicFrame::MenuData> menu) {
    menudata = std::move(menu);
    if (!menudata) return;
    if (engine::SceneObject* o = gObject("Name")) {
        if (auto* t = o->getComponent<engine::Text>()) t->text = menudata->name();
    }
    const std::string iconName = menudata->icon();
    if (!iconName.empty() && icon) {
        if (auto* img = icon->UIimg()) img->seticon(iconName);
    }
    if (menudata->web().empty()) {
        FreshState();
        isWeb = false;
    } else {
        hideHints();
        show(jumpHint, true);
        // The jump of a web entry opens a page, and says so.
        if (engine::SceneObject* o = gObject("Jump/JumpButton/Text")) {
            if (auto* t = o->getComponent<engine::Text>()) t->text = "打开网页";
        }
        if (webEntriesHidden && webEntriesHidden()) active(false);
        isWeb = true;
    }
}

void UIMainMenuContent::FreshState() {
    if (!menudata) return;
    show(DownloadProgress, false);
    BarChanged(menuName(), -1.0f);
    hideHints();
    show(jumpHint, false);
    const UpdateState state = menudata->updateState();
    switch (state) {
        case UpdateState::None:
            engine::Log::Info("没有资源包");
            show(downloadHint, true);
            break;
        case UpdateState::UnLoad: show(downloadHint, true); break;
        case UpdateState::Update: show(updateHint, true); break;
        case UpdateState::Normal: show(normalHint, true); break;
    }
    // Jump wins over the hint chosen above. With state Update and isLoadOver set, the update hint
    // goes on and straight off again. A Normal pack gets the jump hint even before it is loaded,
    // and JumpURL then loads it first.
    if (menudata->isLoadOver || state == UpdateState::Normal) {
        hideHints();
        show(jumpHint, true);
    }
}

// Clears busy_, without which InitialLoad and LoadMenuRes would ignore later presses. A web entry
// skips FreshState because that would pick a hint from the state of a pack.
void UIMainMenuContent::restore() {
    busy_ = false;
    if (isWeb) {
        show(DownloadProgress, false);
        show(jumpHint, true);
    } else {
        FreshState();
    }
}

void UIMainMenuContent::showBar() {
    hideHints();
    show(jumpHint, false);
    show(DownloadProgress, true);
    // One pack, the first, is assumed until FreshIndex reports the real numbers; this also drops
    // the values of an earlier run.
    allLentgh = 1;
    currentIndex = 1;
    currentProgress = 0;
    if (DownloadProgressImage) DownloadProgressImage->fillAmount = 0;
    if (DownloadProgressText) {
        if (auto* t = DownloadProgressText->sceneObject().getComponent<engine::Text>()) t->text = "0%";
    }
    BarChanged(menuName(), 0.0f);
}

void UIMainMenuContent::InitialLoad() {
    if (isWeb || busy_ || !menudata) return;
    // Set before the task starts, so that a second press is refused even while the first still
    // waits for another entry's download.
    busy_ = true;
    startTask("DoMenuUpdateRes", DoMenuUpdateRes());
}

// busy_ stays true across the handover to the load task; LoadResForMenu clears it at its end,
// directly on success or through restore on failure.
engine::FrameTask<> UIMainMenuContent::DoMenuUpdateRes() {
    showBar();
    // One download at a time: a second entry shows its bar at 0 and waits here.
    co_await engine::WaitUntil{[] { return !AppData::isDownLoading; }};
    // Must follow the wait directly: a further co_await in between would let a second waiting
    // entry pass the same test and start a parallel download.
    FlagHold downloading(AppData::isDownLoading, false);

    std::optional<std::vector<std::string>> keys;
    if (!menudata->TryUpdateRes(keys) || !keys) {
        engine::Log::Error("The menu \"{0}\" lists no content groups that can be downloaded", menuName());
        downloading.release(true);
        restore();
        co_return;
    }
    auto done = std::make_shared<engine::Operation<OstrelClientFrame::UpdateOutcome>>("download of the menu " + menuName());
    OstrelClientFrame::PreLoaderCallBack progress;
    progress.add(this, &UIMainMenuContent::FreshDownloadProgress);
    engine::Ref<UIMainMenuContent> self(this);
    UpdateResourceManager::SelectUpdate(
        keys, [done](const OstrelClientFrame::UpdateOutcome& outcome) { done->finish(outcome); }, progress,
        [self](int count, int index) {
            if (self) self->FreshIndex(count, index);
        });
    const engine::Result<OstrelClientFrame::UpdateOutcome> downloaded = co_await done;

    // What is installed can be loaded (also a set whose update failed); a set that is still not
    // there means the download failed.
    const bool installed = downloaded && downloaded->installed();
    // Given back before the load begins, so the next entry can download while this one loads.
    downloading.release(true);
    if (!installed) {
        engine::Log::Error("The content of the menu \"{0}\" could not be downloaded", menuName());
        restore();
        co_return;
    }
    // Without listeners the bar stays where the download left it until FreshState hides it, and
    // without jumpAfter the user starts scanning with another press.
    startTask("LoadResForMenu", LoadResForMenu(*keys, false, false));
}

// resNames is taken by value because the task can outlive its caller's list: a reference could
// dangle once the task is suspended.
engine::FrameTask<> UIMainMenuContent::LoadResForMenu(std::vector<std::string> resNames, bool withListeners, bool jumpAfter) {
    co_await engine::WaitUntil{[] { return !AppData::isResLoading; }};
    // jumpAfter doubles as closesProgress: on that path JumpURL has opened the progress window, so
    // a failed or stopped load has to close it.
    FlagHold loading(AppData::isResLoading, jumpAfter);

    struct Outcome {
        bool ok = true;
        std::vector<std::string> failures;
    };
    auto done = std::make_shared<engine::Operation<Outcome>>("load of the menu " + menuName());
    OstrelClientFrame::PreLoaderCallBack progress;
    OstrelClientFrame::IndexCallBack index;
    if (withListeners) {
        progress.add(this, &UIMainMenuContent::FreshLoadProgress);
        index.add(this, &UIMainMenuContent::FreshIndex);
    }
    WebARLogicFrame::GameResources::LoadResForSingleBinder(
        resNames,
        [done](bool ok, const std::vector<std::string>& failures) { done->finish(Outcome{ok, failures}); },
        progress, {}, index, 0);
    const engine::Result<Outcome> loaded = co_await done;
    const Outcome outcome = loaded ? *loaded : Outcome{false, {loaded.error().text()}};

    if (!outcome.ok) {
        std::string what;
        for (const auto& f : outcome.failures) what += (what.empty() ? "" : ", ") + f;
        engine::Log::Error("The content of the menu \"{0}\" could not be loaded: {1}", menuName(), what);
        loading.release(false);
        restore();
        co_return;
    }
    // The tables are set up before isLoadOver goes true, since JumpURL takes that flag as leave to
    // start scanning.
    WebARLogicFrame::TableData::Instance().initTableData();
    WebARLogicFrame::DisplayInfo::InitDisplayInfo();
    menudata->isLoadOver = true;
    engine::Log::Info("The content of the menu \"{0}\" is loaded", menuName());
    busy_ = false;
    FreshState();
    loading.release(true);
    // isLoadOver is true by now, so this call takes the scanning branch and starts no further
    // load. That branch closes the progress window, which is why release(true) leaves it open.
    if (jumpAfter) JumpURL();
}

void UIMainMenuContent::JumpURL() {
    if (!menudata) return;
    if (isWeb) {
        const std::string link = menudata->web();
        engine::Log::Info("跳转链接页面" + link);
        engine::Device::current().openURL(link);
        return;
    }
    if (menudata->isLoadOver) {
        engine::Log::Info("打开扫描界面");
        UILoadingProgress::Close();
        if (UIMainWindow* window = UIMainWindow::instance.get()) window->ScanClickEvent();
        else engine::Log::Error("Scanning cannot start: there is no main window");
        return;
    }
    // Tested before Open, because LoadMenuRes returns on a busy entry without closing the window
    // again.
    if (busy_) return;
    UILoadingProgress::Open();
    LoadMenuRes();
}

void UIMainMenuContent::LoadMenuRes() {
    if (!menudata || busy_) return;
    showBar();
    std::optional<std::vector<std::string>> keys;
    if (!menudata->TryUpdateRes(keys) || !keys) {
        engine::Log::Error("The menu \"{0}\" lists no content groups that can be loaded", menuName());
        UILoadingProgress::Close();
        restore();
        return;
    }
    busy_ = true;
    startTask("LoadResForMenu", LoadResForMenu(*keys, true, true));
}

// Example: item 3 of 4 at progress 0.5 in pack 2 of 2 gives item = (0.5 + 2) / 4 = 0.625 and done
// = 0.625 / 2 + 1 / 2 = 0.8125. Each pack weighs the same, whatever its number of items.
float UIMainMenuContent::packsDone(int currentCount, int allNum, float progress, int index, int packs) {
    const float item = allNum > 0 ? (progress + static_cast<float>(std::max(currentCount - 1, 0))) / static_cast<float>(allNum) : 0.0f;
    if (packs <= 0) return 0.0f;
    const float done = item / static_cast<float>(packs) + static_cast<float>(index - 1) / static_cast<float>(packs);
    // clamp passes a NaN through, and casting one to int in applyProgress would be undefined.
    if (!std::isfinite(done)) return 0.0f;
    return std::clamp(done, 0.0f, 1.0f);
}

int UIMainMenuContent::applyProgress(int currentCount, int allNum, float progress) {
    engine::Log::Info("{0}++++++{1}++++++++{2}+++++++{3}+++++++{4}", currentCount, allNum, progress, currentIndex, allLentgh);
    currentProgress = packsDone(currentCount, allNum, progress, currentIndex, allLentgh);
    // The cast cuts off the fraction, so 0.8125 shows as 81% and 0.999 still as 99%.
    const int percent = static_cast<int>(currentProgress * 100.0f);
    if (DownloadProgressImage) DownloadProgressImage->fillAmount = currentProgress;
    if (DownloadProgressText) {
        if (auto* t = DownloadProgressText->sceneObject().getComponent<engine::Text>()) t->text = std::to_string(percent) + "%";
    }
    BarChanged(menuName(), currentProgress);
    return percent;
}

void UIMainMenuContent::FreshDownloadProgress(const std::string&, int currentCount, int allNum, float progress) {
    applyProgress(currentCount, allNum, progress);
}

void UIMainMenuContent::FreshLoadProgress(const std::string&, int currentCount, int allNum, float progress) {
    UILoadingProgress::FreshProgress(applyProgress(currentCount, allNum, progress));
}

// index counts from 0 while packsDone expects a position from 1: length 3 with index 0 gives
// currentIndex 1, so no earlier pack is added.
void UIMainMenuContent::FreshIndex(int length, int index) {
    allLentgh = length;
    currentIndex = index + 1;
}

}  // namespace Com::Ostrel::App
