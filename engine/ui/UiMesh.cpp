/*
 * Collects vertices and index triples for UI graphics and converts colours between floats and
 * bytes. addTriangle checks its indices against the vertices already present, so a triangle's
 * vertices must be added before it; addQuad does both in that order. bounds looks at vertex
 * positions alone, so a vertex that no triangle uses still widens it.
 */
#include "engine/ui/UiMesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
std::uint8_t channel(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    // 0.5 becomes 127.5, which goes to the even 128 in the default rounding mode.
    return static_cast<std::uint8_t>(std::nearbyint(v * 255.0f));
}
}  // namespace

glm::u8vec4 toColor32(const Color& c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

Color fromColor32(glm::u8vec4 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

std::uint32_t UiMesh::addVertex(const UiVertex& v) {
    vertices.push_back(v);
    return static_cast<std::uint32_t>(vertices.size() - 1);
}

std::uint32_t UiMesh::addVertex(glm::vec3 position, glm::u8vec4 color, glm::vec2 uv) {
    return addVertex(UiVertex{position, color, uv});
}

void UiMesh::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto n = vertices.size();
    // Checked before the insert, so a throw leaves indices unchanged.
    if (a >= n || b >= n || c >= n) {
        throw std::out_of_range("triangle (" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
                                ") names a vertex beyond the " + std::to_string(n) + " of the mesh");
    }
    indices.insert(indices.end(), {a, b, c});
}

void UiMesh::addQuad(const UiVertex& bottomLeft, const UiVertex& topLeft, const UiVertex& topRight,
                     const UiVertex& bottomRight) {
    std::uint32_t i = addVertex(bottomLeft);
    addVertex(topLeft);
    addVertex(topRight);
    addVertex(bottomRight);
    // The triangles share the diagonal from i to i + 2; in an empty mesh they are 0, 1, 2 and 2,
    // 3, 0.
    addTriangle(i, i + 1, i + 2);
    addTriangle(i + 2, i + 3, i);
}

Rect UiMesh::bounds() const {
    if (vertices.empty()) return {};
    glm::vec2 lo(vertices[0].position), hi(vertices[0].position);
    for (const auto& v : vertices) {
        lo = glm::min(lo, glm::vec2(v.position));
        hi = glm::max(hi, glm::vec2(v.position));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace engine
