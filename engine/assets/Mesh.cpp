/*
 * Builds meshes, either the fixed plane or one from JSON text, and answers questions about their
 * extent and submeshes. parse() fills the vertices first because the other lists are checked
 * against their number: texture coordinates and normals must match it, and triangle indices must
 * stay below it. Failures inside parse() are thrown as AssetJson::Error within the lambda given to
 * AssetJson::readWith.
 */
#include "engine/assets/Mesh.h"

#include <fmt/format.h>
#include <glm/common.hpp>

#include "engine/assets/AssetJson.h"

namespace engine {

using json = nlohmann::ordered_json;

// Starting from the first vertex rather than from zero keeps the origin out of the box: a mesh
// lying in x 2 to 5 gets min.x 2, not 0.
Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    Bounds b{vertices.front(), vertices.front()};
    for (const auto& v : vertices) {
        b.min = glm::min(b.min, v);
        b.max = glm::max(b.max, v);
    }
    return b;
}

// Without a submesh list, index 0 stands for the whole triangle list, which matches a
// submeshCount() of 1. An index out of range gives an empty range rather than a read past the
// list.
Mesh::Submesh Mesh::submesh(int index) const {
    if (submeshes.empty()) return index == 0 ? Submesh{0, triangles.size()} : Submesh{};
    if (index < 0 || static_cast<std::size_t>(index) >= submeshes.size()) return {};
    return submeshes[static_cast<std::size_t>(index)];
}

std::shared_ptr<Mesh> Mesh::plane() {
    auto m = std::make_shared<Mesh>();
    m->name("Plane");
    constexpr int kCells = 10;
    constexpr float kSize = 10.0f;
    for (int row = 0; row <= kCells; ++row) {
        for (int col = 0; col <= kCells; ++col) {
            float u = static_cast<float>(col) / kCells, v = static_cast<float>(row) / kCells;
            constexpr float kStep = kSize / kCells;
            m->vertices.emplace_back(-kSize / 2 + col * kStep, 0.0f, -kSize / 2 + row * kStep);
            m->uvs.emplace_back(u, v);
            m->normals.emplace_back(0.0f, 1.0f, 0.0f);
        }
    }
    // Each cell makes two triangles whose (v1 - v0) × (v2 - v0) points up (+y): counter-clockwise
    // seen from above.
    for (int row = 0; row < kCells; ++row) {
        for (int col = 0; col < kCells; ++col) {
            // With 11 vertices a row, the first cell has a 0, b 1, c 11, d 12 and gives the
            // triangles (0, 11, 1) and (1, 11, 12).
            std::int32_t a = row * (kCells + 1) + col, b = a + 1, c = a + kCells + 1, d = c + 1;
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    }
    return m;
}

Result<std::shared_ptr<Mesh>> Mesh::parse(std::string_view text, std::string name) {
    return AssetJson::readWith(text, [&](const json& doc) {
        const json& d = AssetJson::object(doc, {"vertices", "uvs", "normals", "triangles"}, "mesh");
        auto m = std::make_shared<Mesh>();
        m->name(std::move(name));
        if (!d.contains("vertices")) throw AssetJson::Error("mesh: \"vertices\" is missing");
        const json& vs = AssetJson::array(d["vertices"], "mesh.vertices");
        // Besides bounding memory, the limit of 2^22 keeps vertex indices within the int32 that
        // triangles hold.
        if (vs.size() > kMaxVertices) {
            throw AssetJson::Error(fmt::format("mesh.vertices: {} vertices, more than the {} allowed", vs.size(), kMaxVertices));
        }
        for (std::size_t i = 0; i < vs.size(); ++i) {
            auto n = AssetJson::numbers(vs[i], 3, fmt::format("mesh.vertices[{}]", i));
            m->vertices.emplace_back(n[0], n[1], n[2]);
        }
        // Gives null for an absent key, which leaves that list empty; a list that is present must
        // have one entry for each vertex.
        auto perVertex = [&](const char* key) -> const json* {
            if (!d.contains(key)) return nullptr;
            const json& a = AssetJson::array(d[key], fmt::format("mesh.{}", key));
            if (a.size() != vs.size()) {
                throw AssetJson::Error(fmt::format("mesh.{}: {} entries for {} vertices", key, a.size(), vs.size()));
            }
            return &a;
        };
        if (const json* uvs = perVertex("uvs")) {
            for (std::size_t i = 0; i < uvs->size(); ++i) {
                auto n = AssetJson::numbers((*uvs)[i], 2, fmt::format("mesh.uvs[{}]", i));
                m->uvs.emplace_back(n[0], n[1]);
            }
        }
        if (const json* normals = perVertex("normals")) {
            for (std::size_t i = 0; i < normals->size(); ++i) {
                auto n = AssetJson::numbers((*normals)[i], 3, fmt::format("mesh.normals[{}]", i));
                m->normals.emplace_back(n[0], n[1], n[2]);
            }
        }
        if (d.contains("triangles")) {
            const json& ts = AssetJson::array(d["triangles"], "mesh.triangles");
            if (ts.size() % 3 != 0) {
                throw AssetJson::Error(fmt::format("mesh.triangles: {} indices do not make whole triangles", ts.size()));
            }
            for (std::size_t i = 0; i < ts.size(); ++i) {
                const json& t = ts[i];
                // The range is tested in 64 bits before narrowing, so 4294967296 is refused
                // instead of turning into index 0.
                if (!t.is_number_integer() || t.get<std::int64_t>() < 0 ||
                    t.get<std::int64_t>() >= static_cast<std::int64_t>(vs.size())) {
                    throw AssetJson::Error(fmt::format("mesh.triangles[{}]: expected the index of one of the {} vertices", i,
                                                       vs.size()));
                }
                m->triangles.push_back(static_cast<std::int32_t>(t.get<std::int64_t>()));
            }
        }
        return m;
    });
}

}  // namespace engine
