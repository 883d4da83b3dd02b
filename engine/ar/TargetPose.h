#pragma once
// The pose of an image target from where its corners appear in a frame, in the conventions of
// ArConventions.h: cameraFromTarget takes points of the target plane (the target centred at
// the origin in the X–Z plane, its top towards +Z, Y out of the page, one unit its width; times
// `scale` for a target `scale` units wide) into the camera's view space (engine convention,
// looking down −Z); its rotation part has determinant −1 (the world is left-handed).
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <optional>

#include "engine/ar/ArConventions.h"

namespace engine::ar {

class TargetPose {
public:
    using Corners = std::array<glm::vec2, 4>;  // top-left, top-right, bottom-right, bottom-left, frame pixels

    // Nothing when no pose puts the target in front of the camera with those corners.
    static std::optional<glm::mat4> fromCorners(const Corners& corners, float targetWidth, float targetHeight,
                                                const CameraIntrinsics& intrinsics, float scale = 1.0f);
    // Where a pose puts the target's corners in the frame.
    static Corners project(const glm::mat4& cameraFromTarget, float targetWidth, float targetHeight,
                           const CameraIntrinsics& intrinsics, float scale = 1.0f);
};

}  // namespace engine::ar
