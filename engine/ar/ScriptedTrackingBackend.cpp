/*
 * Reports targets as tracked because a caller said so through found() and lost(), without looking
 * at any frame. setTargets() decides which names are accepted, found() and lost() change what is
 * in view, and tracked() lists that, filtered by the kind switches. order_ and inView_ hold the
 * same names at all times, one for the sequence and one for the poses, so each change has to touch
 * both.
 */
#include "engine/ar/ScriptedTrackingBackend.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"

namespace engine::ar {

// Splits at commas, checks count and depth, then builds the matrix from the facing pose.
Result<glm::mat4> ScriptedTrackingBackend::poseFromText(const std::string& text) {
    std::vector<float> v;
    std::size_t at = 0;
    // The <= lets an empty last part through to the parser, as after a trailing comma. For
    // "0,0,-5" the parts start at 0, 2 and 4; the last sets at to 7, past the size of 6, which
    // ends the loop.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        const auto d = parseNumber<double>(part);
        if (!d || std::fabs(*d) > 1e6) {
            return Error(text, "a pose is 3 or 6 numbers separated by commas (x,y,z[,rx,ry,rz]); \"" + part + "\" is not one");
        }
        v.push_back(static_cast<float>(*d));
        at = comma + 1;
    }
    if (v.size() != 3 && v.size() != 6) return Error(text, "a pose is 3 or 6 numbers separated by commas (x,y,z[,rx,ry,rz])");
    if (v[2] >= 0) return Error(text, "the target must be in front of the camera (z below 0)");
    glm::mat4 m = facingPose();
    m[3] = glm::vec4(v[0], v[1], v[2], 1.0f);
    if (v.size() == 6) {
        glm::mat4 tilt(1.0f);
        tilt = glm::rotate(tilt, glm::radians(v[3]), glm::vec3(1, 0, 0));
        tilt = glm::rotate(tilt, glm::radians(v[4]), glm::vec3(0, 1, 0));
        tilt = glm::rotate(tilt, glm::radians(v[5]), glm::vec3(0, 0, 1));
        // Each rotate multiplies on the right, giving X · Y · Z. Put to the right of m, the tilt
        // acts in the target's own axes and leaves its centre where it was.
        m = m * tilt;
    }
    return m;
}

bool ScriptedTrackingBackend::knows(const std::string& name) const { return targets_.count(name) != 0; }

Status ScriptedTrackingBackend::found(const std::string& name, const glm::mat4& cameraFromTarget) {
    if (!knows(name)) return Error(name, "the AR session has no target of that name");
    // A target already in view keeps its place and only its pose changes; one that was lost and
    // found again goes to the end.
    if (!inView_.count(name)) order_.push_back(name);
    inView_[name] = cameraFromTarget;
    return {};
}

// Losing a known target that is not in view succeeds and changes nothing.
Status ScriptedTrackingBackend::lost(const std::string& name) {
    if (!knows(name)) return Error(name, "the AR session has no target of that name");
    inView_.erase(name);
    std::erase(order_, name);
    return {};
}

void ScriptedTrackingBackend::setTargets(std::vector<TargetDefinition> targets) {
    targets_.clear();
    // If a name comes twice, the kind given last counts.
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
        // at() cannot miss here, because setTargets() removes unknown names from order_ and
        // found() refuses them.
        const TargetKind kind = targets_.at(name);
        if (!(kind == TargetKind::Image ? imageOn_ : objectOn_)) continue;
        out.push_back({name, inView_.at(name)});
    }
    return out;
}

// Empties the view only; the known targets and the kind switches stay.
void ScriptedTrackingBackend::reset() {
    order_.clear();
    inView_.clear();
}

}  // namespace engine::ar
