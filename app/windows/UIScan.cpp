#include "app/windows/UIScan.h"

#include "app/windows/UIMainWindow.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "engine/core/Log.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GeneralUIBtn;
using OstrelClientFrame::UINode;

namespace {

void show(const engine::Ref<UINode>& node, bool on) {
    if (node) node->active(on);
}

engine::FrameTask<> hideHintLater(engine::Ref<UINode> hint) {
    co_await engine::WaitSeconds{1.0};
    show(hint, false);
}

}  // namespace

void UIScan::onCreate() {
    // The display models of the logic framework add their close-all to this window's reset.
    WebARLogicFrame::DisplayARTrackerModel::ResetHandle = &clickARButtonHandle;
    backButton = require("backButton");
    ScanArea = require("ScanArea");
    ScanHintUI = require("ScanHintUI");
    // The stand-alone scenes have no main window, so no bottom bar to hide.
    if (UIMainWindow* window = UIMainWindow::instance.get()) BottomBG = (*window)["BottomBG"];
    engine::Ref<UIScan> self(this);
    if (backButton) {
        backButton->UIbtn()->bindonClick = [self](GeneralUIBtn*) {
            if (!self) return;
            show(self->backButton, false);
            show(self->ScanHintUI, false);
            clickARButtonHandle();
        };
    }
    if (UINode* logo = (*this)["ScanArea/ScanPanel/Logo"]) {
        logo->UIbtn()->bindonClick = [](GeneralUIBtn*) { clickLogoButtonHandler(); };
    }
    show(backButton, false);
    show(ScanHintUI, false);
}

void UIScan::onDestroy() {
    // Leaves the entry alone when another scan window has taken it over.
    if (Instance.get() == this) Instance.reset();
}

UIScan* UIScan::Open(OstrelClientFrame::UIManager* parent) {
    if (!parent) {
        engine::Log::Error("未找到父物体，创建失败");
        return nullptr;
    }
    Instance = parent->openlistUI<UIScan>(kWindowName, "", OstrelClientFrame::UIManager::kNormalStage);
    if (Instance) show(Instance->backButton, false);
    return Instance.get();
}

void UIScan::FreshList(bool isOpen, bool isTuTuLe) {
    UIScan* scan = Instance.get();
    if (!scan) return;
    show(scan->ScanArea, isOpen);
    show(scan->BottomBG, isOpen);
    show(scan->backButton, !isOpen);
    // For a model, FreshList(false, false) brings up the hint, while FreshList(false, true) leaves
    // it as it is.
    if (isOpen) show(scan->ScanHintUI, false);
    else if (!isTuTuLe) ScanHintOpen();
}

void UIScan::ScanHintOpen() {
    UIScan* scan = Instance.get();
    if (!scan) return;
    show(scan->ScanHintUI, true);
    // Drops the timer of an earlier call. With a second call 0.6 s after the first, the old timer
    // would hide the hint after only 0.4 s more.
    scan->stopAllTasks();
    if (scan->active()) scan->startTask("ScanHint", hideHintLater(scan->ScanHintUI));
}

}  // namespace Com::Ostrel::App
