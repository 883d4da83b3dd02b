/*
 * Reads a material from JSON text and makes renamed copies of one for single objects. parse()
 * hands a lambda to AssetJson::readWith, and a bad field inside it is reported by throwing
 * AssetJson::Error. Texture names turn into textures through the caller's lookup while the
 * document is read, so the finished material holds pointers and no names to resolve later.
 */
#include "engine/assets/Material.h"

#include <fmt/format.h>

#include "engine/assets/AssetJson.h"

namespace engine {

using json = nlohmann::ordered_json;

// Appends to whatever the name is now, so instantiating an instance of "wood" gives "wood
// (Instance) (Instance)".
std::shared_ptr<Material> Material::instantiate() const {
    auto copy = std::make_shared<Material>(*this);
    copy->name(name() + " (Instance)");
    return copy;
}

Result<std::shared_ptr<Material>> Material::parse(std::string_view text, std::string name, const TextureLookup& lookup) {
    return AssetJson::readWith(text, [&](const json& doc) {
        const json& d = AssetJson::object(doc, {"shader", "color", "mainTexture", "vectors", "matrices", "textures", "doubleSided"}, "material");
        auto m = std::make_shared<Material>();
        m->name(std::move(name));
        if (!d.contains("shader")) throw AssetJson::Error("material: \"shader\" is missing");
        m->shader = AssetJson::text(d["shader"], "material.shader");
        // An empty lookup function counts as finding nothing, so a document that names a texture
        // then fails, while one without textures can still be read.
        auto texture = [&](const json& v, const std::string& where) {
            std::string textureName = AssetJson::text(v, where);
            auto t = lookup ? lookup(textureName) : nullptr;
            if (!t) throw AssetJson::Error(fmt::format("{}: no texture \"{}\"", where, textureName));
            return t;
        };
        if (d.contains("color")) {
            const json& c = d["color"];
            if (!c.is_array() || (c.size() != 3 && c.size() != 4)) {
                throw AssetJson::Error("material.color: expected [r, g, b] or [r, g, b, a]");
            }
            // The size was checked above, so exactly three or four numbers are asked for; [1, 0,
            // 0] gets alpha 1.
            auto n = AssetJson::numbers(c, c.size(), "material.color");
            m->color = Color(n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f);
        }
        if (d.contains("doubleSided")) {
            if (!d["doubleSided"].is_boolean()) throw AssetJson::Error("material.doubleSided: expected true or false");
            m->doubleSided = d["doubleSided"].get<bool>();
        }
        // A null main texture reads like an absent one and leaves the pointer empty.
        if (d.contains("mainTexture") && !d["mainTexture"].is_null()) m->mainTexture = texture(d["mainTexture"], "material.mainTexture");
        if (d.contains("vectors")) {
            const json& vs = d["vectors"];
            if (!vs.is_object()) throw AssetJson::Error("material.vectors: expected an object");
            for (auto it = vs.begin(); it != vs.end(); ++it) {
                auto n = AssetJson::numbers(it.value(), 4, "material.vectors." + it.key());
                m->vectors.insert_or_assign(it.key(), glm::vec4(n[0], n[1], n[2], n[3]));
            }
        }
        if (d.contains("matrices")) {
            const json& ms = d["matrices"];
            if (!ms.is_object()) throw AssetJson::Error("material.matrices: expected an object");
            for (auto it = ms.begin(); it != ms.end(); ++it) {
                auto n = AssetJson::numbers(it.value(), 16, "material.matrices." + it.key());
                glm::mat4 mat(1.0f);
                for (int row = 0; row < 4; ++row) {
                    // glm indexes by column first, so the row-by-row list is transposed on the way
                    // in: n[3], the end of the first row, lands in mat[3][0], the x of the
                    // translation.
                    for (int col = 0; col < 4; ++col) mat[col][row] = n[static_cast<std::size_t>(row * 4 + col)];
                }
                m->matrices.insert_or_assign(it.key(), mat);
            }
        }
        if (d.contains("textures")) {
            const json& ts = d["textures"];
            if (!ts.is_object()) throw AssetJson::Error("material.textures: expected an object");
            for (auto it = ts.begin(); it != ts.end(); ++it) {
                m->textures.insert_or_assign(it.key(), texture(it.value(), "material.textures." + it.key()));
            }
        }
        return m;
    });
}

}  // namespace engine
