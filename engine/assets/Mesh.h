#pragma once
// A mesh: vertices, optional texture coordinates and normals (one per vertex), and
// triangles as three vertex indices each, counter-clockwise when seen from the front. From a
// JSON document:
//
//   { "vertices": [[0,0,0], [1,0,0], [0,0,1]], "uvs": [[0,0], [1,0], [0,1]],
//     "normals": [[0,1,0], [0,1,0], [0,1,0]], "triangles": [0, 2, 1] }
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

// An axis-aligned box.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Mesh : public Asset {
public:
    static constexpr std::string_view kKind = "mesh";
    static constexpr std::size_t kMaxVertices = std::size_t{1} << 22;
    std::string_view kind() const override { return kKind; }

    std::vector<glm::vec3> vertices;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec3> normals;
    std::vector<std::int32_t> triangles;

    // The smallest box around the vertices (all zero for a mesh without vertices).
    Bounds bounds() const;

    // The built-in plane: 10 × 10 units in the XZ plane, centred at the origin, facing +y,
    // 11 × 11 vertices (row by row from z = -5, each row from x = -5), uv (0, 0) at
    // (-5, 0, -5) and (1, 1) at (5, 0, 5), 200 triangles. Named "Plane"; a fresh copy each call.
    static std::shared_ptr<Mesh> plane();

    static Result<std::shared_ptr<Mesh>> parse(std::string_view text, std::string name);
};

}  // namespace engine
