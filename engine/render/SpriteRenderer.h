#pragma once
// Draws a sprite in the 3D pass: a quad in the object's X–Y plane, pixelsPerUnit sprite
// pixels to a unit, placed so that the sprite's pivot sits at the object's origin, showing
// the sprite's rectangle of its texture. It draws with its first material (the one it starts
// with is unlit, blended and double-sided, so a sprite is seen from both sides) and the
// sprite's texture as the main texture, whatever texture that material names; without a
// sprite it draws nothing.
#include <memory>

#include "engine/assets/Sprite.h"
#include "engine/render/Renderer.h"

namespace engine {

class SpriteRenderer : public Renderer {
public:
    SpriteRenderer();

    float pixelsPerUnit = 100.0f;

    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void sprite(std::shared_ptr<Sprite> value);

    std::shared_ptr<Mesh> drawnMesh() const override;
    std::shared_ptr<Texture> drawnTexture(const Material& material) const override;
    Bounds bounds() const override;

    // The material a sprite renderer starts with: "Unlit/Transparent", double-sided, white.
    static std::shared_ptr<Material> defaultMaterial();

private:
    std::shared_ptr<Sprite> sprite_;
    // The quad of the sprite and the scale it was made for.
    mutable std::shared_ptr<Mesh> quad_;
    mutable const Sprite* quadSprite_ = nullptr;
    mutable float quadPixelsPerUnit_ = 0.0f;
};

}  // namespace engine
