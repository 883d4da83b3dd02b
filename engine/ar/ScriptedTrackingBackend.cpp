#include "engine/ar/ScriptedTrackingBackend.h"

#include <algorithm>

namespace engine::ar {

bool ScriptedTrackingBackend::knows(const std::string& name) const { return targets_.count(name) != 0; }

Status ScriptedTrackingBackend::found(const std::string& name, const glm::mat4& cameraFromTarget) {
    if (!knows(name)) return Error(name, "the AR session has no target of that name");
    if (!inView_.count(name)) order_.push_back(name);
    inView_[name] = cameraFromTarget;
    return {};
}

Status ScriptedTrackingBackend::lost(const std::string& name) {
    if (!knows(name)) return Error(name, "the AR session has no target of that name");
    inView_.erase(name);
    std::erase(order_, name);
    return {};
}

void ScriptedTrackingBackend::setTargets(std::vector<TargetDefinition> targets) {
    targets_.clear();
    for (const auto& t : targets) targets_[t.name] = t.kind;
    // Targets the session no longer has leave the view.
    std::erase_if(order_, [this](const std::string& n) { return !knows(n); });
    std::erase_if(inView_, [this](const auto& kv) { return !knows(kv.first); });
}

void ScriptedTrackingBackend::enable(TargetKind kind, bool on) {
    (kind == TargetKind::Image ? imageOn_ : objectOn_) = on;
}

void ScriptedTrackingBackend::submitFrame(std::shared_ptr<const CameraFrame>) {}

std::vector<TrackedTarget> ScriptedTrackingBackend::tracked() {
    std::vector<TrackedTarget> out;
    for (const auto& name : order_) {
        const TargetKind kind = targets_.at(name);
        if (!(kind == TargetKind::Image ? imageOn_ : objectOn_)) continue;
        out.push_back({name, inView_.at(name)});
    }
    return out;
}

void ScriptedTrackingBackend::reset() {
    order_.clear();
    inView_.clear();
}

}  // namespace engine::ar
