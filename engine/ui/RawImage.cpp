/*
 * Builds a single textured quad over the layout rectangle and can resize that rectangle to the
 * pixels uvRect covers.
 */
#include "engine/ui/RawImage.h"

#include <cmath>

namespace engine {

RawImage::RawImage() = default;

void RawImage::setNativeSize() {
    RectTransform* r = rectTransform();
    if (!r || !texture) return;
    // Rounds to whole units: a texture 101 wide with a uv width of 0.5 gives 50.5, which becomes
    // 51.
    r->setSizeWithCurrentAnchors(0, std::round(static_cast<float>(texture->width()) * uvRect.width));
    r->setSizeWithCurrentAnchors(1, std::round(static_cast<float>(texture->height()) * uvRect.height));
    setVerticesDirty();
}

void RawImage::populateMesh(UiMesh& mesh) {
    const Rect r = rect();
    const glm::u8vec4 c = toColor32(color);
    const glm::vec2 a = uvRect.min(), b = uvRect.max();
    mesh.addQuad({{r.x, r.y, 0}, c, a}, {{r.x, r.y + r.height, 0}, c, {a.x, b.y}}, {{r.x + r.width, r.y + r.height, 0}, c, b},
                 {{r.x + r.width, r.y, 0}, c, {b.x, a.y}});
}

}  // namespace engine
