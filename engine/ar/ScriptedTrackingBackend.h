#pragma once
// The scripted tracking source: targets are found and lost because a test or a drive script
// says so, not because a picture shows them. It knows the session's targets (setTargets) and
// reports the found ones whose kind is switched on, each with its pose. Found targets stay
// "in view" while their kind is switched off, and are reported again once it is back on.
#include <map>
#include <string>
#include <vector>

#include "engine/ar/TrackingBackend.h"
#include "engine/core/Result.h"

namespace engine::ar {

class ScriptedTrackingBackend : public TrackingBackend {
public:
    // The target comes into view with `cameraFromTarget` (facingPose() by default), or moves
    // there when already in view. An error for a name the session has no target for.
    Status found(const std::string& name, const glm::mat4& cameraFromTarget = facingPose());
    // The target leaves the view; an error for a name the session has no target for.
    Status lost(const std::string& name);

    bool knows(const std::string& name) const;

    // A pose written "x,y,z" or "x,y,z,rx,ry,rz": the target's centre in the camera's view
    // (x right, y up, −z in front, in world units) and, optionally, its tilt in degrees about
    // its own X, Y and Z axes from facing the camera. An error says what is wrong.
    static Result<glm::mat4> poseFromText(const std::string& text);
    bool inView(const std::string& name) const { return inView_.count(name) != 0; }

    void setTargets(std::vector<TargetDefinition> targets) override;
    void enable(TargetKind kind, bool on) override;
    void submitFrame(std::shared_ptr<const CameraFrame> frame) override;
    std::vector<TrackedTarget> tracked() override;
    void reset() override;

private:
    std::map<std::string, TargetKind> targets_;
    std::vector<std::string> order_;  // names in view, in the order they came into view
    std::map<std::string, glm::mat4> inView_;
    bool imageOn_ = true;
    bool objectOn_ = true;
};

}  // namespace engine::ar
