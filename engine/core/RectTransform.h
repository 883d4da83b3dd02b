#pragma once
// A layout rectangle: a transform placed by anchors on its parent's rectangle.
//
// The anchors span a part of the parent's rectangle (0..1 on each axis); the rectangle's
// size is that span plus sizeDelta; anchoredPosition is the offset of the pivot from the
// anchor reference point (the anchors' span interpolated by the pivot). A rectangle whose
// parent has no rectangle uses sizeDelta as its size.
#include <glm/vec2.hpp>

#include "engine/core/Transform.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool contains(const glm::vec2& p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Transform {
public:
    RectTransform();

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    // The rectangle in its own local space (origin at the pivot).
    Rect rect() const;
    glm::vec2 size() const;
    // Sets the size along one axis by adjusting sizeDelta (0 = horizontal, 1 = vertical).
    void setSizeWithCurrentAnchors(int axis, float size);
    // The four corners in world space: bottom-left, top-left, top-right, bottom-right.
    void getWorldCorners(glm::vec3 out[4]) const;

    // Local position derived from the anchors (x, y) plus the stored depth (z).
    glm::vec3 layoutLocalPosition() const;
    void setLayoutLocalPosition(const glm::vec3& local);

private:
    Rect parentRect() const;
};

}  // namespace engine
