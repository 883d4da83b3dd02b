#pragma once
// An image: a sprite (or plain colour without one) drawn over the layout rectangle.
//
// Simple draws the whole sprite stretched over the rectangle (or fitted, keeping its
// aspect, with preserveAspect). Filled draws a part of it: fillAmount (0..1) of the
// rectangle and of the sprite, from the left (fillOrigin 0) or the right (1) for the
// horizontal method, from the bottom (0) or the top (1) for the vertical one.
#include <array>
#include <memory>

#include "engine/assets/Sprite.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };

    Image();

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool preserveAspect = false;

    std::shared_ptr<Texture> mainTexture() const override;
    // The rectangle's size becomes the sprite's size in pixels (one pixel a canvas unit).
    void setNativeSize() override;

    // The sprite's area of its texture as uv at its four corners, in the order top-left,
    // top-right, bottom-left, bottom-right (the whole texture without a sprite).
    static std::array<glm::vec2, 4> spriteUVs(const Sprite* sprite);

protected:
    void populateMesh(UiMesh& mesh) override;
};

}  // namespace engine
