/*
 * Computes a rectangle's size and position from its anchors, pivot and offsets within the parent's
 * rectangle. Nothing is cached: each query climbs the chain of rect parents again, up to one
 * without a rect parent, which uses a default Rect.
 */
#include "engine/core/RectTransform.h"

namespace engine {

RectTransform::RectTransform() { isRect_ = true; }

Rect RectTransform::parentRect() const {
    if (parent() && parent()->asRect()) return parent()->asRect()->rect();
    return Rect{};
}

glm::vec2 RectTransform::size() const {
    Rect pr = parentRect();
    // Anchors 0.25 and 0.75 in a parent 200 wide, with sizeDelta 10, give 0.5 * 200 + 10 = 110.
    return (anchorMax - anchorMin) * pr.size() + sizeDelta;
}

Rect RectTransform::rect() const {
    glm::vec2 s = size();
    // The pivot is the local origin: width 110 with pivot 0.5 starts at x = -55.
    return Rect{-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

void RectTransform::setSizeWithCurrentAnchors(int axis, float value) {
    if (axis < 0 || axis > 1) return;
    Rect pr = parentRect();
    // Solves size() for sizeDelta, leaving the anchors as they are.
    sizeDelta[axis] = value - pr.size()[axis] * (anchorMax[axis] - anchorMin[axis]);
}

glm::vec3 RectTransform::layoutLocalPosition() const {
    Rect pr = parentRect();
    glm::vec2 reference = anchorMin + (anchorMax - anchorMin) * pivot;
    glm::vec2 xy = pr.min() + reference * pr.size() + anchoredPosition;
    return {xy.x, xy.y, localPosition_.z};
}

void RectTransform::setLayoutLocalPosition(const glm::vec3& local) {
    Rect pr = parentRect();
    glm::vec2 reference = anchorMin + (anchorMax - anchorMin) * pivot;
    // Inverts layoutLocalPosition(), so both must use the same reference point.
    anchoredPosition = glm::vec2(local) - (pr.min() + reference * pr.size());
    localPosition_.z = local.z;
}

void RectTransform::getWorldCorners(glm::vec3 out[4]) const {
    Rect r = rect();
    out[0] = transformPoint({r.x, r.y, 0});
    out[1] = transformPoint({r.x, r.y + r.height, 0});
    out[2] = transformPoint({r.x + r.width, r.y + r.height, 0});
    out[3] = transformPoint({r.x + r.width, r.y, 0});
}

}  // namespace engine
