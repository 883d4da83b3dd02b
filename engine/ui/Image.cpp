/*
 * Builds the quad for a sprite. populateMesh() takes the layout rectangle and the uv area from
 * spriteUVs(), fits the rectangle to the sprite's aspect if asked, and then cuts both by the fill
 * amount. The fill comes last, so it is a share of the fitted picture rather than of the whole
 * rectangle.
 */
#include "engine/ui/Image.h"

#include <algorithm>

namespace engine {

Image::Image() = default;

std::shared_ptr<Texture> Image::mainTexture() const { return sprite ? sprite->texture() : nullptr; }

void Image::setNativeSize() {
    RectTransform* r = rectTransform();
    if (!r || !sprite) return;
    r->setSizeWithCurrentAnchors(0, sprite->rect().width);
    r->setSizeWithCurrentAnchors(1, sprite->rect().height);
    setVerticesDirty();
}

// A sprite at y 64 with height 32 in a texture 256 high gets v from 0.625 to 0.75. A missing or
// zero-sized texture keeps the full 0 to 1 range, which avoids dividing by 0.
std::array<glm::vec2, 4> Image::spriteUVs(const Sprite* s) {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (s && s->texture() && s->texture()->width() > 0 && s->texture()->height() > 0) {
        const float w = static_cast<float>(s->texture()->width());
        const float h = static_cast<float>(s->texture()->height());
        const SpriteRect& r = s->rect();
        // Sprite rectangles count rows from the top; uv counts from the bottom.
        u0 = r.x / w;
        u1 = (r.x + r.width) / w;
        v1 = 1.0f - r.y / h;
        v0 = 1.0f - (r.y + r.height) / h;
    }
    return {glm::vec2{u0, v1}, glm::vec2{u1, v1}, glm::vec2{u0, v0}, glm::vec2{u1, v0}};
}

void Image::populateMesh(UiMesh& mesh) {
    Rect r = rect();
    const auto uv = spriteUVs(sprite.get());
    // Bottom-left and top-right are the smallest and largest uv.
    glm::vec2 uvMin = uv[2], uvMax = uv[1];
    // The size tests prevent division by 0, and a positive rectangle also implies that
    // rectTransform() is not null.
    if (preserveAspect && sprite && sprite->rect().width > 0 && sprite->rect().height > 0 && r.width > 0 && r.height > 0) {
        const float spriteAspect = sprite->rect().width / sprite->rect().height;
        const float rectAspect = r.width / r.height;
        if (spriteAspect > rectAspect) {
            const float h = r.width / spriteAspect;
            r.y += (r.height - h) * (1.0f - rectTransform()->pivot.y);
            r.height = h;
        } else {
            const float w = r.height * spriteAspect;
            // Spare width is split by the pivot: 100 spare at pivot 0.5 moves the left edge by 50.
            r.x += (r.width - w) * rectTransform()->pivot.x;
            r.width = w;
        }
    }
    if (type == Type::Filled) {
        const float amount = fillAmount > 0.0f ? std::min(fillAmount, 1.0f) : 0.0f;  // NaN: nothing
        if (amount <= 0.0f) return;
        const int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
        // References into r, so the changes below alter the quad directly.
        float& pos = axis == 0 ? r.x : r.y;
        float& len = axis == 0 ? r.width : r.height;
        const float uvLen = uvMax[axis] - uvMin[axis];
        if (fillOrigin == 1) {
            // Uses the full len, so it must run before len is scaled. Width 200 at amount 0.25
            // moves by 150 and leaves 50.
            pos += len * (1.0f - amount);
            uvMin[axis] += uvLen * (1.0f - amount);
        } else {
            uvMax[axis] = uvMin[axis] + uvLen * amount;
        }
        len *= amount;
    }
    const glm::u8vec4 c = toColor32(color);
    mesh.addQuad({{r.x, r.y, 0}, c, uvMin}, {{r.x, r.y + r.height, 0}, c, {uvMin.x, uvMax.y}},
                 {{r.x + r.width, r.y + r.height, 0}, c, uvMax}, {{r.x + r.width, r.y, 0}, c, {uvMax.x, uvMin.y}});
}

}  // namespace engine
