/*
 * Draws the sprite inside a circle built from triangles around the local origin. populateMesh
 * takes the radius from the rectangle's width and maps each point to a texture coordinate by its
 * place in the rectangle; the setters ask for a new mesh only when a value differs. onFrame
 * watches the rectangle's size just to keep thickness_ in range.
 */
#include "clientframe/ui/UICircleForUV.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Com::Ostrel::OstrelClientFrame {

void UICircleForUV::segments(int value) {
    if (value == segments_) return;
    segments_ = value;
    setVerticesDirty();
}

void UICircleForUV::center(float value) {
    if (value == center_) return;
    center_ = value;
    setVerticesDirty();
}

void UICircleForUV::uvscale(float value) {
    if (value == uvscale_) return;
    uvscale_ = value;
    setVerticesDirty();
}

void UICircleForUV::onFrame() {
    const engine::Rect r = rect();
    const glm::vec2 size(r.width, r.height);
    if (size == lastSize_) return;
    lastSize_ = size;
    thickness_ = std::clamp(thickness_, 0.0f, std::max(0.0f, r.width / 2));
}

void UICircleForUV::populateMesh(engine::UiMesh& mesh) {
    if (!sprite) {
        engine::Image::populateMesh(mesh);
        return;
    }
    // No fan without at least one segment (the angle step would be undefined).
    if (segments_ < 1) return;
    const engine::Rect r = rect();
    const float W = r.width, H = r.height;
    const engine::RectTransform* rt = rectTransform();
    const float pivotX = rt ? rt->pivot.x : 0.5f;
    // Negative, so the first rim point, at angle pi / 2, lies at the bottom. Pivot 0.5 and width
    // 100 give -50: a disc as wide as the rectangle.
    const float radius = -(pivotX * W);

    // Corners of the sprite's area: 1 top-right, 2 bottom-left.
    const auto u = spriteUVs(sprite.get());
    const float du = u[1].x - u[2].x, dv = u[1].y - u[2].y;
    // Start of the scaled window: for u from 0 to 1 and uvscale 0.5 it is 0 + 0.5 - 0.25 = 0.25,
    // and the window runs to 0.75.
    const float a0 = u[2].x + du / 2 - du / 2 * uvscale_;
    const float b0 = u[2].y + center_ * dv + dv / 2 - dv / 2 * uvscale_;
    auto uvOf = [&](glm::vec2 p) {
        const float fx = W != 0 ? p.x / W : 0.0f;
        const float fy = H != 0 ? p.y / H : 0.0f;
        return glm::vec2(a0 + du * uvscale_ * (fx + 0.5f), b0 + dv * uvscale_ * (fy + 0.5f));
    };

    const glm::u8vec4 c = engine::toColor32(color);
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments_);
    float angle = std::numbers::pi_v<float> / 2;
    glm::vec2 prev(0.0f);
    const glm::vec2 origin(0.0f);
    // The first pass has prev at the origin and gives a triangle without area; the other segments_
    // passes close the circle, hence the <=.
    for (int i = 0; i <= segments_; ++i) {
        const glm::vec2 next(std::cos(angle) * radius, std::sin(angle) * radius);
        const std::uint32_t a = mesh.addVertex(glm::vec3(prev, 0), c, uvOf(prev));
        const std::uint32_t b = mesh.addVertex(glm::vec3(next, 0), c, uvOf(next));
        const std::uint32_t o = mesh.addVertex(glm::vec3(origin, 0), c, uvOf(origin));
        mesh.addTriangle(a, b, o);
        prev = next;
        angle += step;
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
