#pragma once
// A material: a shader by name, a colour, a main texture and named vectors, matrices and
// textures for the shader. From a JSON document:
//
//   { "shader": "Flat/Textured", "color": [1, 1, 1, 1], "mainTexture": "wood",
//     "vectors": { "tiling": [1, 1, 0, 0] },
//     "matrices": { "uvTransform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1] },
//     "textures": { "detail": "grain" } }
//
// Only "shader" is required; "doubleSided": true draws the back faces of triangles too. Colours are [r, g, b] or [r, g, b, a] (0 to 1). Matrices are
// 16 numbers row by row (the first four are the first row; a translation is in the 4th,
// 8th and 12th). Texture names are resolved when the material is read; a name that is not
// found makes the material fail.
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"
#include "engine/assets/Texture.h"
#include "engine/core/Color.h"
#include "engine/core/OrderedMap.h"

namespace engine {

class Material : public Asset {
public:
    static constexpr std::string_view kKind = "material";
    std::string_view kind() const override { return kKind; }

    std::string shader;
    Color color = Color::white();
    std::shared_ptr<Texture> mainTexture;
    OrderedMap<std::string, glm::vec4> vectors;
    OrderedMap<std::string, glm::mat4> matrices;
    OrderedMap<std::string, std::shared_ptr<Texture>> textures;
    bool doubleSided = false;

    // A copy for one object, named "<name> (Instance)"; changing it leaves this one as it is
    // (textures are shared, not copied).
    std::shared_ptr<Material> instantiate() const;

    static Result<std::shared_ptr<Material>> parse(std::string_view text, std::string name, const TextureLookup& lookup);
};

}  // namespace engine
