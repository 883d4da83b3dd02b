/*
 * Converts between screen pixels and the local space of UI rectangles, and tests whether a screen
 * point hits one. Apart from screenToLocalNoFit, the public calls pass through fitCanvas first, so
 * corners and matrices are read after the root canvas has updated its layout. screenRect builds on
 * screenCorners, and containsScreenPoint on screenToLocal. No state is kept here between calls.
 */
#include "engine/ui/UiGeometry.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void UiGeometry::fitCanvas(const Transform& transform) {
    if (Canvas* c = Canvas::of(transform.sceneObject())) c->rootCanvas()->updateLayout();
}

void UiGeometry::screenCorners(const RectTransform& rect, glm::vec2 out[4]) {
    fitCanvas(rect);
    glm::vec3 world[4];
    rect.getWorldCorners(world);
    for (int i = 0; i < 4; ++i) out[i] = glm::vec2(world[i]);
}

Rect UiGeometry::screenRect(const RectTransform& rect) {
    glm::vec2 c[4];
    screenCorners(rect, c);
    // Minimum and maximum over all four corners keep the size non-negative for a turned rectangle:
    // corners (0,0), (0,2), (-3,2), (-3,0) give {-3, 0, 3, 2}.
    glm::vec2 lo = c[0], hi = c[0];
    for (const auto& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

std::optional<glm::vec2> UiGeometry::screenToLocal(const Transform& transform, glm::vec2 screen) {
    fitCanvas(transform);
    return screenToLocalNoFit(transform, screen);
}

std::optional<glm::vec2> UiGeometry::screenToLocalNoFit(const Transform& transform, glm::vec2 screen) {
    // The screen is the plane z = 0 seen straight on: intersect the line through the point
    // along z with the rectangle's plane, in its local space.
    const glm::mat4 toLocal = transform.worldToLocalMatrix();
    glm::vec4 origin = toLocal * glm::vec4(screen, 0.0f, 1.0f);
    // w = 0 makes this a direction, so the matrix's translation does not enter it.
    glm::vec4 dir = toLocal * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return std::nullopt;
    glm::vec2 p(origin);
    if (std::abs(origin.z) > 1e-6f) {
        // The negated test also catches NaN; a plane seen edge-on has no single crossing point.
        if (!(std::abs(dir.z) > 1e-9f)) return std::nullopt;
        // With origin.z = 4 and dir.z = -2, t is 2, which brings z back to 0.
        float t = -origin.z / dir.z;
        p = glm::vec2(origin) + t * glm::vec2(dir);
    }
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
}

glm::vec2 UiGeometry::localToScreen(const Transform& transform, glm::vec2 local) {
    fitCanvas(transform);
    return glm::vec2(transform.transformPoint(glm::vec3(local, 0.0f)));
}

bool UiGeometry::containsScreenPoint(const RectTransform& rect, glm::vec2 screen) {
    auto p = screenToLocal(rect, screen);
    return p && rect.rect().contains(*p);
}

}  // namespace engine
