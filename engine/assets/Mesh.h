#pragma once
// A mesh: vertices, optional texture coordinates and normals (one per vertex), and
// triangles as three vertex indices each (the front below). From a JSON document:
//
//   { "vertices": [[0,0,0], [1,0,0], [0,0,1]], "uvs": [[0,0], [1,0], [0,1]],
//     "normals": [[0,1,0], [0,1,0], [0,1,0]], "triangles": [0, 2, 1] }
//
// Texture coordinates put (0, 0) at the image's bottom-left corner and (1, 1) at its top-right.
// The front of a triangle is the side its (v1 - v0) × (v2 - v0) points to; renderers cull back
// faces unless the material is double-sided.
//
// A skinned mesh adds, per vertex, up to four bones (indices into its renderer's bone list)
// with their weights, and per bone the bind pose: the matrix from the mesh's space into the
// bone's space in the pose the mesh was modelled in. Submeshes split the triangles into
// ranges drawn with one material each (none: one submesh of every triangle).
//
// Renderers upload a mesh once and again whenever its revision changes: code that changes
// a mesh that has been drawn calls apply() afterwards.
#include <glm/gtc/type_precision.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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

    // Skinning: empty, or one entry a vertex each.
    std::vector<glm::u16vec4> boneIndices;
    std::vector<glm::vec4> boneWeights;
    std::vector<glm::mat4> bindposes;
    bool skinned() const { return !boneIndices.empty(); }

    struct Submesh {
        std::size_t firstIndex = 0;  // into triangles
        std::size_t indexCount = 0;
    };
    std::vector<Submesh> submeshes;
    int submeshCount() const { return submeshes.empty() ? 1 : static_cast<int>(submeshes.size()); }
    Submesh submesh(int index) const;

    std::uint64_t revision() const { return revision_; }
    void apply() { ++revision_; }

    // The smallest box around the vertices (all zero for a mesh without vertices).
    Bounds bounds() const;

    // The built-in plane: 10 × 10 units in the XZ plane, centred at the origin, facing +y,
    // 11 × 11 vertices (row by row from z = -5, each row from x = -5), uv (0, 0) at
    // (-5, 0, -5) and (1, 1) at (5, 0, 5), 200 triangles. Named "Plane"; a fresh copy each call.
    static std::shared_ptr<Mesh> plane();

    static Result<std::shared_ptr<Mesh>> parse(std::string_view text, std::string name);

private:
    std::uint64_t revision_ = 0;
};

}  // namespace engine
