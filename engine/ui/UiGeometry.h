#pragma once
// Screen geometry of layout rectangles. Below a canvas world space is screen space (see
// Canvas), so these read a rectangle's world corners; each first fits the rectangle's root
// canvas to the current screen. For a rectangle under no canvas they use its world
// corners as they are.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

#include "engine/core/RectTransform.h"

namespace engine {

class UiGeometry {
public:
    // Corners in screen pixels: bottom-left, top-left, top-right, bottom-right.
    static void screenCorners(const RectTransform& rect, glm::vec2 out[4]);
    // The axis-aligned screen rectangle around the corners.
    static Rect screenRect(const RectTransform& rect);
    // A screen point in the rectangle's local space (the space of rect()); nothing when
    // the rectangle is flattened so that no point maps back.
    static std::optional<glm::vec2> screenToLocal(const Transform& transform, glm::vec2 screen);
    static glm::vec2 localToScreen(const Transform& transform, glm::vec2 local);
    // screenToLocal without fitting canvases first, for callers that already did this frame.
    static std::optional<glm::vec2> screenToLocalNoFit(const Transform& transform, glm::vec2 screen);
    // Whether a screen point lies inside the rectangle (its edges included).
    static bool containsScreenPoint(const RectTransform& rect, glm::vec2 screen);

private:
    static void fitCanvas(const Transform& transform);
};

}  // namespace engine
