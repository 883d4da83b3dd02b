/*
 * Builds sprites by three routes that differ in how much they check. whole() derives the rectangle
 * from the texture and needs no further test, create() tests a given rectangle and pivot, and
 * parse() reads both from JSON, looks the texture up by name and hands over to create(). A sprite
 * shares ownership of its texture.
 */
#include "engine/assets/Sprite.h"

#include <fmt/format.h>

#include "engine/assets/AssetJson.h"

namespace engine {

using json = nlohmann::ordered_json;

// No texture gives nullptr rather than an error. The pivot keeps its default, the centre.
std::shared_ptr<Sprite> Sprite::whole(std::shared_ptr<Texture> texture) {
    if (!texture) return nullptr;
    auto s = std::make_shared<Sprite>();
    s->rect_ = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    s->name(texture->name());
    // Moved last, because the lines above still read the texture's size and name.
    s->texture_ = std::move(texture);
    return s;
}

Result<std::shared_ptr<Sprite>> Sprite::create(std::shared_ptr<Texture> texture, SpriteRect rect, glm::vec2 pivot,
                                               std::string name) {
    if (!texture) return Error::because("a sprite needs a texture");
    // Written so that a NaN fails every test.
    bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                  rect.x + rect.width <= static_cast<float>(texture->width()) &&
                  rect.y + rect.height <= static_cast<float>(texture->height());
    // Touching the far edge is allowed: in a 64 × 64 texture [32, 0, 32, 64] passes since 32 + 32
    // = 64, while [33, 0, 32, 64] reaches 65 and fails.
    if (!inside) {
        return Error::because(fmt::format("the rectangle [{}, {}, {}, {}] is not inside the {} × {} texture \"{}\"", rect.x,
                                          rect.y, rect.width, rect.height, texture->width(), texture->height(),
                                          texture->name()));
    }
    // NaN is the one value unequal to itself. Pivots outside 0..1 are accepted.
    if (!(pivot.x == pivot.x && pivot.y == pivot.y)) return Error::because("the pivot is not a number");
    auto s = std::make_shared<Sprite>();
    s->texture_ = std::move(texture);
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->name(std::move(name));
    return s;
}

Result<std::shared_ptr<Sprite>> Sprite::parse(std::string_view text, std::string name, const TextureLookup& textures) {
    return AssetJson::readWith(text, [&](const json& doc) {
        const auto& d = AssetJson::object(doc, {"texture", "rect", "pivot"}, "sprite");
        if (!d.contains("texture")) throw AssetJson::Error("sprite: \"texture\" is missing");
        if (!d.contains("rect")) throw AssetJson::Error("sprite: \"rect\" is missing");
        std::string textureName = AssetJson::text(d["texture"], "sprite.texture");
        auto r = AssetJson::numbers(d["rect"], 4, "sprite.rect");
        glm::vec2 pivot{0.5f, 0.5f};
        if (d.contains("pivot")) {
            auto p = AssetJson::numbers(d["pivot"], 2, "sprite.pivot");
            pivot = {p[0], p[1]};
        }
        // Calling an empty std::function would throw, so a missing lookup is treated as a texture
        // that was not found.
        auto texture = textures ? textures(textureName) : nullptr;
        if (!texture) throw AssetJson::Error(fmt::format("sprite.texture: no texture \"{}\"", textureName));
        auto s = create(std::move(texture), {r[0], r[1], r[2], r[3]}, pivot, std::move(name));
        // The texture is known to exist by now, so create()'s complaint is passed on under the
        // rectangle's key.
        if (!s) throw AssetJson::Error("sprite.rect: " + s.error().text());
        return *s;
    });
}

}  // namespace engine
