/*
 * Turns a sprite into a textured quad in the renderer's local XY plane. drawnMesh() builds the
 * quad on demand and keeps it until the sprite or the scale changes; bounds() uses the same quad,
 * so whichever runs first builds it. The picture comes from the sprite, so many sprites can share
 * one default material.
 */
#include "engine/render/SpriteRenderer.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace engine {

SpriteRenderer::SpriteRenderer() { sharedMaterial(defaultMaterial()); }

std::shared_ptr<Material> SpriteRenderer::defaultMaterial() {
    // One instance for the whole process: editing it changes each renderer still using it.
    static const std::shared_ptr<Material> material = [] {
        auto m = std::make_shared<Material>();
        m->shader = "Unlit/Transparent";
        m->doubleSided = true;
        m->name("Sprites-Default");
        return m;
    }();
    return material;
}

void SpriteRenderer::sprite(std::shared_ptr<Sprite> value) { sprite_ = std::move(value); }

std::shared_ptr<Mesh> SpriteRenderer::drawnMesh() const {
    if (!sprite_ || !sprite_->texture()) return nullptr;
    // Zero, negative or non-finite scales fall back to 100, keeping the divisions below finite.
    const float ppu = std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f;
    if (quad_ && quadSprite_ == sprite_.get() && quadPixelsPerUnit_ == ppu) return quad_;
    const SpriteRect& r = sprite_->rect();
    const float tw = static_cast<float>(sprite_->texture()->width());
    const float th = static_cast<float>(sprite_->texture()->height());
    const float w = r.width / ppu, h = r.height / ppu;
    const glm::vec2 pivot = sprite_->pivot();
    // Puts the pivot at the local origin: 200 × 100 pixels at 100 per unit with pivot (0.5, 0.5)
    // start at (-1, -0.5).
    const float x0 = -pivot.x * w, y0 = -pivot.y * h;
    // The sprite's rectangle counts rows from the top of the texture; mesh coordinates from
    // its bottom.
    const float u0 = r.x / tw, u1 = (r.x + r.width) / tw;
    // The top 25 rows of a 100-row texture give v from 0.75 to 1.
    const float v0 = 1.0f - (r.y + r.height) / th, v1 = 1.0f - r.y / th;
    auto mesh = std::make_shared<Mesh>();
    mesh->name("Sprite " + sprite_->name());
    mesh->vertices = {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}};
    mesh->uvs = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    mesh->normals.assign(4, glm::vec3(0, 0, -1));
    mesh->triangles = {0, 2, 1, 0, 3, 2};  // the front faces -z, towards a camera looking along +z
    quad_ = std::move(mesh);
    quadSprite_ = sprite_.get();
    quadPixelsPerUnit_ = ppu;
    return quad_;
}

std::shared_ptr<Texture> SpriteRenderer::drawnTexture(const Material& material) const {
    return sprite_ ? sprite_->texture() : material.mainTexture;
}

Bounds SpriteRenderer::bounds() const {
    const auto mesh = drawnMesh();
    if (!mesh) return {};
    return transformBounds(mesh->bounds(), transform().localToWorldMatrix());
}

}  // namespace engine
