#pragma once
// The magnifier of a bones box, the root of the template "Magnifier" under the box's
// "MagnifiePos". It stands kHeight above the box (its local height, set when made). Its glide
// (MoveToImageTargetCenter) casts a ray from the main camera along its forward axis; on a hit
// it moves in kGlideSeconds to where the ray meets the box, keeping its height, then sends
// Magnif_CODE_MoveEnd and starts following. While it follows, each frame it goes where the
// ray meets the box (at its height) and tests the trigger points in their order: a point
// closer than kTriggerDistance (straight-line, in the world) that is not the one reported
// last becomes it, and Magnif_CODE_POINT is sent. The point reported last is never
// forgotten: coming back onto it repeats nothing unless another point came in between.
// Without a hit nothing moves.
#include <optional>
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/runtime/Tween.h"

namespace Com::Ostrel::App {

class MagnifierController : public OstrelClientFrame::GameNode {
public:
    static constexpr float kHeight = 0.1f;
    static constexpr float kGlideSeconds = 5.0f;
    static constexpr float kTriggerDistance = 0.04f;
    static constexpr float kRayLength = 1000.0f;

    // Follows the centre of the camera view; false until the glide has ended.
    bool isFollow = false;
    // The points to test (the box's triggers).
    engine::OrderedMap<std::string, engine::Ref<engine::Transform>> triggerPoints;
    // The point reported last.
    std::optional<std::string> currentTrigger;

    void MoveToImageTargetCenter();
    // The trigger test of one frame (also run by the following).
    void CheckTriggerPoints();

protected:
    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

private:
    // Where the main camera's forward ray first meets a collider, or nothing.
    static std::optional<glm::vec3> viewCentre();
    // The same point at the magnifier's height, in its parent's space.
    glm::vec3 atHeight(const glm::vec3& world) const;

    engine::Tween glide_;
};

}  // namespace Com::Ostrel::App
