#pragma once
// The base of every content module's display model. A content manager hands it the target
// names of found and lost notifications; it keeps at most one model instance per target name,
// makes it from an object template on its first show, shows it again later, places it under a
// parent (the target's anchor node, or the scene root), hides or destroys it, and keeps the
// flag that says a model is on show. Subclasses give the template name of a target and may
// extend every step (calling the base step first).
//
// Two display modes:
// - attached (isDivorced false): a lost target destroys its model; a new found makes a new one.
// - detached (isDivorced true): a lost target leaves its model in the world without a parent,
//   and a later found for the same name attaches that same instance to the new anchor.
//
// The reset of the scan window. While enabled, a display model adds CloseAllTrackerModel to
// the scan window's reset action, so that its back button clears every shown model while the
// main logic restarts recognition. That action lives in the app (UIScan::clickARButtonHandle),
// which this framework cannot include; the app points ResetHandle at it when its scan window
// is created. The action is a static of the app, so the pointer stays valid for the run. A
// display model subscribes to the action ResetHandle names when it is enabled and removes
// itself from that same action when disabled; with no ResetHandle set it subscribes nowhere.
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/core/Action.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"

namespace engine {
class Transform;
}

namespace Com::Ostrel::WebARLogicFrame {

class DisplayARTrackerModel : public OstrelClientFrame::GameNode {
public:
    // The scan window's reset action, set by the app (see above); nullptr until then.
    inline static engine::Action<>* ResetHandle = nullptr;

    // Detached mode (see above).
    bool isDivorced = false;
    // A model was opened and not yet closed by a lost notification or CloseAllTrackerModel.
    bool isTracking = false;
    // Target name to the root node of the template instance shown for it; an entry and its
    // instance always go together.
    engine::OrderedMap<std::string, engine::Ref<OstrelClientFrame::GameNode>> trackerModels;

    // The object template name of the model of `trackerName`; called at the start of every
    // OpenTrackerModel (subclasses remember the target's table rows here).
    virtual std::string GetModelName(const std::string& trackerName) = 0;
    // A found notification; `parent` is the target's anchor node or nullptr.
    virtual void FoundModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent);
    // A lost notification.
    virtual void LostModel(const std::string& trackerName);
    // Shows the model of `trackerName` under `parent`: the instance already made for it, else a
    // new instance of its template. True when the model is shown; false (logged, nothing
    // entered in trackerModels) when its template cannot be instantiated.
    virtual bool OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent);
    // Destroys the model of `trackerName`, or every model when the name is empty; always
    // clears AppData::isTracking (this model's own isTracking stays as it is).
    virtual void CloseTrackerModel(const std::string& trackerName);
    // Moves `trackerMode` under `parent` (the scene root when nullptr) keeping its local
    // position, rotation and scale: the model takes the pose its template gave it relative to
    // its new parent.
    virtual void RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent);

    // Closes every model, then clears isTracking.
    void CloseAllTrackerModel();

    // The model shown for `trackerName`, or nullptr.
    OstrelClientFrame::GameNode* trackerModel(const std::string& trackerName) const;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    // The action this model subscribed to when it was enabled.
    engine::Action<>* subscribedReset_ = nullptr;
};

}  // namespace Com::Ostrel::WebARLogicFrame
