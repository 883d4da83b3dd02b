#pragma once
// A sprite: a rectangle of a texture, in pixels, with a pivot. An image asked for as a sprite
// is a sprite of the whole image; a part of an atlas is described by a small JSON document:
//
//   { "texture": "atlas", "rect": [x, y, width, height], "pivot": [0.5, 0.5] }
//
// The rectangle is in the texture's pixels with (0, 0) at its top-left corner; the pivot is a
// fraction of the rectangle (0.5, 0.5 is its centre, the default).
#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"
#include "engine/assets/Texture.h"

namespace engine {

struct SpriteRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const SpriteRect&, const SpriteRect&) = default;
};

class Sprite : public Asset {
public:
    static constexpr std::string_view kKind = "sprite";

    // The whole texture, named after it.
    static std::shared_ptr<Sprite> whole(std::shared_ptr<Texture> texture);
    // A checked sprite, or an error when there is no texture or the rectangle leaves it.
    static Result<std::shared_ptr<Sprite>> create(std::shared_ptr<Texture> texture, SpriteRect rect, glm::vec2 pivot,
                                                  std::string name);
    // From a JSON description; the texture is found by name through `textures`.
    static Result<std::shared_ptr<Sprite>> parse(std::string_view text, std::string name, const TextureLookup& textures);

    std::string_view kind() const override { return kKind; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    const SpriteRect& rect() const { return rect_; }
    glm::vec2 pivot() const { return pivot_; }

private:
    std::shared_ptr<Texture> texture_;
    SpriteRect rect_;
    glm::vec2 pivot_{0.5f, 0.5f};
};

}  // namespace engine
