/*
 * Builds the mesh of the five-cornered image and asks for a rebuild when a uv value really
 * changes. populateMesh works out five positions and five matching texture coordinates, then joins
 * them with three triangles: two for the rectangle and one for the tip. Without a sprite the
 * coordinates stay zero.
 */
#include "clientframe/ui/PolygonImage.h"

namespace Com::Ostrel::OstrelClientFrame {

void PolygonImage::UV_X_Offset(float value) {
    if (value == m_UV_X_Offset) return;
    m_UV_X_Offset = value;
    setVerticesDirty();
}

void PolygonImage::UV_Y_Offset(float value) {
    if (value == m_UV_Y_Offset) return;
    m_UV_Y_Offset = value;
    setVerticesDirty();
}

void PolygonImage::UV_Scale(float value) {
    if (value == m_UV_Scale) return;
    m_UV_Scale = value;
    setVerticesDirty();
}

void PolygonImage::populateMesh(engine::UiMesh& mesh) {
    const engine::Rect r = rect();
    m_Width = r.width;
    m_Height = r.height;
    const float w = m_Width, h = m_Height, s = m_SplitDelta;
    // With w 100, h 80 and s 0.25 the top is at y 40, the straight sides end at 20 and the tip is
    // at -40.
    const glm::vec2 positions[5] = {
        {-w / 2, h / 2}, {w / 2, h / 2}, {-w / 2, h / 2 - h * s}, {w / 2, h / 2 - h * s}, {0, -h / 2},
    };
    glm::vec2 uvs[5] = {};
    if (sprite) {
        // Corners of the sprite's area: 0 top-left, 1 top-right, 3 bottom-right.
        const auto u = spriteUVs(sprite.get());
        const float cx = m_UV_X_Offset + (u[0].x + u[1].x) / 2;
        const float cy = m_UV_Y_Offset + (u[1].y + u[3].y) / 2;
        const float hx = (u[1].x - u[0].x) / 2 * m_UV_Scale;
        const float hy = (u[1].y - u[3].y) / 2 * m_UV_Scale;
        uvs[0] = {cx - hx, cy + hy};
        uvs[1] = {cx + hx, cy + hy};
        // The side corners sit as far down the texture as they do in the shape: s 0.25 gives cy +
        // hy / 2.
        uvs[2] = {cx - hx, cy + hy * (1 - 2 * s)};
        uvs[3] = {cx + hx, cy + hy * (1 - 2 * s)};
        uvs[4] = {cx, cy - hy};
    }
    const glm::u8vec4 c = engine::toColor32(color);
    for (int i = 0; i < 5; ++i) mesh.addVertex(glm::vec3(positions[i], 0.0f), c, uvs[i]);
    // All three triangles wind the same way, clockwise with y up.
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(3, 2, 1);
    mesh.addTriangle(4, 2, 3);
}

}  // namespace Com::Ostrel::OstrelClientFrame
