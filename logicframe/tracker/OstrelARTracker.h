#pragma once
// The tracker: owns one anchor node per recognition target and tells its subscribers when a
// target is found and lost.
//
// The contract every content manager relies on:
// - BinderOnImageFound / BinderOnImageLost append a callback (taking the target name); the
//   same callback added twice runs twice; nothing removes one: they live as long as the
//   tracker.
// - When a target begins (stops) being tracked, every found (lost) callback runs, in the
//   order they were added, with the target's name, synchronously on the main thread in the
//   frame's AR phase. With no callback added the notification is dropped, never replayed.
// - The name is always a key of Targets; Targets[name] is the target's anchor node
//   ("ImageTarget-" + name or "ModelTarget-" + name, a child of the tracker's object).
// - Notifications are not addressed: subscribers ignore names outside their own tables.
// - Stopping image or object tracking suppresses found notifications of that kind until it
//   is started again; starting a started tracker or stopping a stopped one does nothing.
#include <functional>
#include <optional>
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::WebARLogicFrame {

class OstrelARCamera;

class OstrelARTracker : public OstrelClientFrame::GameNode {
public:
    using TargetCallBack = std::function<void(const std::string&)>;

    // Target name to anchor node; absent until the first InitARTracker, then only grows.
    std::optional<engine::OrderedMap<std::string, engine::Ref<OstrelClientFrame::GameNode>>> Targets;

    // An anchor and an engine target for every catalog entry not yet in Targets; safe to call
    // again after the catalog grew.
    virtual void InitARTracker() = 0;
    // Enables image and object tracking; the camera is accepted for the interface.
    virtual void StartARTracker(OstrelARCamera* camera) = 0;
    virtual void BinderOnImageFound(TargetCallBack Callback) = 0;
    virtual void BinderOnImageLost(TargetCallBack Callback) = 0;
    virtual void StartImageTracker() = 0;
    virtual void StopImageTracker() = 0;
    virtual void StartModelTracker() = 0;
    virtual void StopModelTracker() = 0;

    // The anchor of a target, or nullptr.
    OstrelClientFrame::GameNode* anchor(const std::string& name) const {
        if (!Targets) return nullptr;
        const auto* a = Targets->get(name);
        return a ? a->get() : nullptr;
    }
};

}  // namespace Com::Ostrel::WebARLogicFrame
