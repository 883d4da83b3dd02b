#pragma once
// Where a colouring page lies: its scan frame is a flat mesh object named "Plane" whose
// parent is the page's anchor node. From the size (sx, sy, sz) of the frame mesh's bounding
// box, in the mesh's own unscaled coordinates, and the factors (kx, kz) of the component that
// asks, the page's half extents are PlaneWH = (sx · kx · 0.5, sz · kz · 0.5); with C the world
// position of the frame's parent, its corners in world space are
//   top-left C + (−W, 0, +H), bottom-left C + (−W, 0, −H), top-right C + (+W, 0, +H),
//   bottom-right C + (+W, 0, −H)
// with (W, H) = PlaneWH. The anchor's rotation plays no part: the page lies in the world's
// horizontal plane through C, its width along x and its top edge toward +z, which holds while
// the AR session keeps the page fixed in the world and moves the camera (its world mode).
//
// The framing check and the capture use the same corners (factors (0.1, 0.0705), and
// (0.4, 0.282) for the self-contained ScreenShotAssignment).
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

#include "engine/core/Result.h"
#include "engine/core/SceneObject.h"

namespace engine {
class Camera;
}

namespace Com::Ostrel::App {

struct PageCorners {
    static constexpr glm::vec2 kFrameFactors{0.1f, 0.0705f};
    static constexpr glm::vec2 kAssignmentFactors{0.4f, 0.282f};

    glm::vec3 TopLeft_Plane_W{0.0f}, BottomLeft_Plane_W{0.0f}, TopRight_Plane_W{0.0f}, BottomRight_Plane_W{0.0f};
    glm::vec2 PlaneWH{0.0f};

    // The corners of the page under `plane`; an error when it has no parent or draws no mesh.
    static engine::Result<PageCorners> of(const engine::SceneObject& plane, glm::vec2 factors);
};

// Four corners on the screen, in pixels from its bottom-left corner.
struct ScreenCorners {
    glm::vec2 TopLeft{0.0f}, BottomLeft{0.0f}, TopRight{0.0f}, BottomRight{0.0f};

    // The corners of the page as the camera projects them (depth left out; a corner behind
    // the camera is not a number, so it lies in no frame).
    static ScreenCorners projected(const engine::Camera& camera, const PageCorners& page);
    // The framing rectangle of w × h pixels centred on a screen of Ws × Hs.
    static ScreenCorners centred(glm::vec2 screen, glm::vec2 size);
};

// Whether the page lies inside the framing rectangle: each corner strictly inside the two
// edges it meets (top-left right of the left edge and below the top one, bottom-left right of
// the left edge and above the bottom one, top-right left of the right edge and below the top,
// bottom-right left of the right edge and above the bottom). A corner on an edge is outside.
bool pageInFrame(const ScreenCorners& page, const ScreenCorners& frame);

}  // namespace Com::Ostrel::App
