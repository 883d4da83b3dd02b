#pragma once
// The base of every content module's manager: what all product lines do the same way, so that
// a module's manager holds only its tables, its display part, its window and its own rules.
// A base class with virtual hooks (not a template): each module keeps its own manager class
// with its own statics (`Instance` or `instance`, set in its onCreate) and the fields it has;
// the base adds the two that every module has, `ostrelARTracker` and `isDivorceding`.
//
// Life of a manager (made by the main logic manager from the object template its content
// group names):
// - When enabled: loadTables().
// - On its first frame: isDivorceding on (detached mode: a model stands in the world where its
//   target was found and stays when the target is lost, until the scan window's reset);
//   prepareModule() (false stops the set-up here: the module stays inactive); InitList() adds
//   the display part; the tracker is taken from findTracker() (the main logic manager's, else
//   that of the scene running the module) and OnImageFoundHandle / OnImageLostHandle are
//   bound to its found and lost notifications for the tracker's life; moduleReady(); GeneralMainFrame::CloseLoading().
//
// Found handler, in this order:
// 1. ignoresFound() (by default: detached and a model shows anywhere, AppData::isTracking):
//    ignore.
// 2. Not ownsTarget(key) (not in the module's own table): ignore silently, it is another
//    module's target.
// 3. The tracker has no anchor for the key: the error "检测到未实现的识别图" + key (unless
//    logsMissingAnchorWhenFound() says no) and stop.
// 4. onTargetAccepted(key); the module's NowTargetKey (nowTargetKey(), for a module that keeps
//    one) = key; AppData::isTracking = true.
// 5. openWindow(key).
// 6. openContent(key, parent) with parent none when detached, else the target's anchor; by
//    default the display model's FoundModel (modelDisplay()), which shows the model unless the
//    display model shows one already.
// 7. The scan report: the catalog entry of the key (DisplayInfo::NowDisplayInfoDic) goes to
//    AccountNetManager::ScanARProduct when the backend client exists, and "发送埋点：{0}：{1}"
//    (id and name) is logged in every case. A key the catalog does not list is shown but not
//    reported (logged).
// When step 6 shows nothing (the model's template cannot be made), the found is undone:
// closeWindow(), NowTargetKey none, AppData::isTracking false, no report.
//
// Lost handler: a key the module does not own is ignored; NowTargetKey = none; detached:
// onDetachedLost(key) and nothing more (the model stays until reset); attached: no anchor
// logs "检测到未实现的识别图" + key, else lostContent(key) (by default the display model's
// LostModel).
//
// What the base leaves where it already is: the reset (a display model adds its
// CloseAllTrackerModel to the scan window's reset action while it is enabled, in
// DisplayARTrackerModel), the window contract (UIWindow<Self>, and ContentModuleWindow<Self>
// for a module window's creation and its switch of the scan overlay). The managers' editor
// debug buttons (isShowOnGUI) have no counterpart here: this app runs in no editor, so a
// manager keeps the flag as a template field and draws nothing.
#include <optional>
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "logicframe/tracker/OstrelARTracker.h"

namespace Com::Ostrel::App {

class ContentModuleManager : public OstrelClientFrame::GameNode {
public:
    // The tracker whose notifications the manager receives.
    engine::Ref<WebARLogicFrame::OstrelARTracker> ostrelARTracker;
    // Detached mode; set on at the first frame.
    bool isDivorceding = false;

    void OnImageFoundHandle(const std::string& targetKey);
    void OnImageLostHandle(const std::string& targetKey);
    // Adds the module's display part to the manager's object (at the first frame).
    virtual void InitList() = 0;

protected:
    void onEnable() final;
    void onFirstFrame() final;

    // --- What each module gives ---
    // Whether a target key stands in the module's own table.
    virtual bool ownsTarget(const std::string& targetKey) const = 0;
    // Loads the module's tables; run each time the manager is enabled.
    virtual void loadTables() {}
    // The first frame's set-up before the display part is added; false stops the set-up.
    virtual bool prepareModule() { return true; }
    // The first frame's set-up once the handlers are bound.
    virtual void moduleReady() {}
    // The tracker to bind to: the main logic manager's, else that of the scene running the
    // module without the main menu (ModuleBinderRegistry::SceneTracker).
    virtual WebARLogicFrame::OstrelARTracker* findTracker() const;
    // Found rule 1.
    virtual bool ignoresFound() const;
    // Whether a found key of the module without an anchor is logged (rule 3).
    virtual bool logsMissingAnchorWhenFound() const { return true; }
    // The module's NowTargetKey, or nullptr for a module that keeps none.
    virtual std::optional<std::string>* nowTargetKey() { return nullptr; }
    // Runs when a found target is the module's own and has its anchor, before anything opens.
    virtual void onTargetAccepted(const std::string& /*targetKey*/) {}
    // The module's window: opened for a found target, closed when the found is undone.
    virtual void openWindow(const std::string& /*targetKey*/) {}
    virtual void closeWindow() {}
    // The module's display model, for the default openContent and lostContent.
    virtual WebARLogicFrame::DisplayARTrackerModel* modelDisplay() const { return nullptr; }
    // Shows the target's content; false when nothing could be shown.
    virtual bool openContent(const std::string& targetKey, OstrelClientFrame::GameNode* parent);
    // A lost target while attached.
    virtual void lostContent(const std::string& targetKey);
    // A lost target while detached.
    virtual void onDetachedLost(const std::string& /*targetKey*/) {}

    // The display model of class D on the manager's object (added when missing), attached
    // mode; for InitList.
    template <class D>
    D* addDisplayModel() {
        D* model = sceneObject().getComponent<D>();
        if (!model) model = sceneObject().addComponent<D>();
        model->isDivorced = false;
        return model;
    }

private:
    OstrelClientFrame::GameNode* anchorOf(const std::string& targetKey) const;
    void undoFound();
    void report(const std::string& targetKey);
};

}  // namespace Com::Ostrel::App
