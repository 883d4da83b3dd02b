#pragma once
// A raw image: a whole texture (or the part uvRect names, in uv units) over the layout
// rectangle, without a sprite.
#include <glm/vec4.hpp>

#include <memory>

#include "engine/assets/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RawImage : public Graphic {
public:
    RawImage();

    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};

    // uvRect as (x, y, width, height), for data.
    glm::vec4 uvRectValue() const { return {uvRect.x, uvRect.y, uvRect.width, uvRect.height}; }
    void uvRectValue(const glm::vec4& v) { uvRect = {v.x, v.y, v.z, v.w}; }

    std::shared_ptr<Texture> mainTexture() const override { return texture; }
    // The rectangle's size becomes the texture's size times uvRect's size.
    void setNativeSize() override;

protected:
    void populateMesh(UiMesh& mesh) override;
};

}  // namespace engine
