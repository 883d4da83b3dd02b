#pragma once
// The geometry a UI graphic hands to the renderer: vertices {position, colour, uv} and
// triangles as index triples.
//
// Positions are in the graphic's local space (the space of its layout rectangle, origin at
// the pivot) while a graphic builds them, and in screen pixels in a draw list. Colours are
// 8 bits a channel. uv (0, 0) is the bottom-left corner of the texture, (1, 1) its top-right.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/gtc/type_precision.hpp>

#include <cstdint>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/RectTransform.h"

namespace engine {

struct UiVertex {
    glm::vec3 position{0.0f};
    glm::u8vec4 color{255, 255, 255, 255};
    glm::vec2 uv{0.0f};
    friend bool operator==(const UiVertex&, const UiVertex&) = default;
};

// A colour as 8-bit channels: each channel limited to 0..1, times 255, taken to the nearest
// integer (exactly halfway goes to the even neighbour). NaN gives 0.
glm::u8vec4 toColor32(const Color& color);
Color fromColor32(glm::u8vec4 color);

class UiMesh {
public:
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle

    void clear() {
        vertices.clear();
        indices.clear();
    }
    bool empty() const { return vertices.empty(); }
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }

    // Returns the new vertex's index.
    std::uint32_t addVertex(const UiVertex& v);
    std::uint32_t addVertex(glm::vec3 position, glm::u8vec4 color, glm::vec2 uv);
    // std::out_of_range for an index that names no vertex.
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Four vertices (bottom-left, top-left, top-right, bottom-right) and two triangles.
    void addQuad(const UiVertex& bottomLeft, const UiVertex& topLeft, const UiVertex& topRight, const UiVertex& bottomRight);

    // The smallest rectangle around every vertex (x, y); empty at the origin for no vertices.
    Rect bounds() const;
};

}  // namespace engine
