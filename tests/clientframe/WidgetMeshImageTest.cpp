// The mesh images: the exact vertex, triangle, colour and texture coordinate lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clientframe/ui/PolygonImage.h"
#include "clientframe/ui/UICircleForUV.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "tests/engine/UiFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

// Compares generated meshes with lists worked out by hand, so the order of vertices and indices
// matters as much as their values. image() makes a centred shape of the wanted class, and sprite()
// covers only part of its texture, so that a mesh using the whole texture would give wrong
// coordinates. Most tests call generateMesh() directly, without waiting for a frame.
class WidgetMeshImageTest : public enginetest::UiTest {
protected:
    // A w × h rectangle pivoted at its centre.
    template <class G>
    G* image(float w, float h) {
        auto* o = rect("Shape", canvasObject, 500, 500, w, h);
        // With the pivot in the centre, vertex positions are symmetric around zero: 200 × 100 runs
        // from -100 to 100 and from -50 to 50.
        o->rectTransform()->pivot = {0.5f, 0.5f};
        auto* g = o->addComponent<G>();
        // Red and alpha lie outside 0 to 1 on purpose: they must be clamped to 255 and 0 instead
        // of wrapping when stored as bytes.
        g->color = engine::Color{1.2f, 0.5f, 0.25f, -1.0f};
        return g;
    }
    // A sprite over the texture's area u 0.1 .. 0.6, v 0.5 .. 1 (the top-left part).
    static std::shared_ptr<engine::Sprite> sprite() {
        // The rectangle is in pixels from the top left: x 10 to 60 of 100 gives u 0.1 to 0.6, and
        // the top 25 of 50 rows give v 0.5 to 1.
        auto s = engine::Sprite::create(std::make_shared<engine::Texture>(100, 50), {10, 0, 50, 25}, {0.5f, 0.5f},
                                        "part");
        EXPECT_TRUE(s) << s.error().text();
        return s.valueOr(nullptr);
    }
    // The tolerance absorbs float rounding in positions and texture coordinates; i tells which
    // vertex failed.
    static void expectVec(glm::vec2 actual, glm::vec2 expected, const char* what, int i) {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what << " " << i;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what << " " << i;
    }
    const glm::u8vec4 kColor{255, 128, 64, 0};  // 127.5 goes to the even 128; 63.75 to 64
};

// The split moves vertices 2 and 3 down from the top edge: y = 50 - 100 s, so 0.25 gives 25. At 0
// the upper part is flat and only the triangle down to (0, -50) is left; at 1 the upper part is
// the full rectangle and that triangle is flat. The texture follows: v = 0.875 - 0.25 × 0.25 =
// 0.8125.
TEST_F(WidgetMeshImageTest, PolygonVerticesForSplitPoints) {
    struct Case {
        float s;
        std::vector<glm::vec2> positions;
        std::vector<glm::vec2> uvs;
    };
    // 200 × 100; uv centre (0.05 + 0.35, 0.75), half extents 0.25 × 0.5 each way.
    const Case cases[] = {
        {0.0f,
         {{-100, 50}, {100, 50}, {-100, 50}, {100, 50}, {0, -50}},
         {{0.275f, 0.875f}, {0.525f, 0.875f}, {0.275f, 0.875f}, {0.525f, 0.875f}, {0.4f, 0.625f}}},
        {1.0f,
         {{-100, 50}, {100, 50}, {-100, -50}, {100, -50}, {0, -50}},
         {{0.275f, 0.875f}, {0.525f, 0.875f}, {0.275f, 0.625f}, {0.525f, 0.625f}, {0.4f, 0.625f}}},
        {0.25f,
         {{-100, 50}, {100, 50}, {-100, 25}, {100, 25}, {0, -50}},
         {{0.275f, 0.875f}, {0.525f, 0.875f}, {0.275f, 0.8125f}, {0.525f, 0.8125f}, {0.4f, 0.625f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        auto* p = image<PolygonImage>(200, 100);
        p->sprite = sprite();
        p->m_SplitDelta = c.s;
        p->UV_X_Offset(0.05f);
        p->UV_Scale(0.5f);
        const engine::UiMesh mesh = p->generateMesh();
        // The size fields are filled while the mesh is generated, so they are read after it.
        EXPECT_FLOAT_EQ(p->m_Width, 200);
        EXPECT_FLOAT_EQ(p->m_Height, 100);
        ASSERT_EQ(mesh.vertexCount(), 5);
        // Two triangles form the part above the split and the third joins it to the bottom point.
        // Flat triangles stay in the list, so the count does not depend on the split.
        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1, 4, 2, 3}));
        for (int i = 0; i < 5; ++i) {
            expectVec(glm::vec2(mesh.vertices[i].position), c.positions[i], "position", i);
            expectVec(mesh.vertices[i].uv, c.uvs[i], "uv", i);
            EXPECT_EQ(mesh.vertices[i].color, kColor);
        }
        engine::destroy(&p->sceneObject());
    }
}

TEST_F(WidgetMeshImageTest, APolygonWithoutASpriteHasZeroTextureCoordinates) {
    auto* p = image<PolygonImage>(20, 10);
    for (const auto& v : p->generateMesh().vertices) EXPECT_EQ(v.uv, glm::vec2(0.0f));
}

TEST_F(WidgetMeshImageTest, ChangingAPropertyToTheSameValueRequestsNoRebuild) {
    auto* p = image<PolygonImage>(20, 10);
    auto* c = image<UICircleForUV>(20, 10);
    // Generating clears the dirty flag set by creation, so any flag seen later comes from the
    // setters. The values set first equal the current ones; the later ones differ.
    p->generateMesh();
    c->generateMesh();
    p->UV_Scale(1.0f);
    p->UV_X_Offset(0.0f);
    c->uvscale(1.0f);
    c->segments(36);
    c->center(0.0f);
    EXPECT_FALSE(p->verticesDirty());
    EXPECT_FALSE(c->verticesDirty());
    p->UV_Y_Offset(0.1f);
    c->uvscale(2.0f);
    EXPECT_TRUE(p->verticesDirty());
    EXPECT_TRUE(c->verticesDirty());
}

TEST_F(WidgetMeshImageTest, AFourSegmentCircleIsAnEmptyTriangleAndASquareOnItsCorner) {
    auto* c = image<UICircleForUV>(100, 100);
    c->sprite = sprite();
    c->segments(4);
    const engine::UiMesh mesh = c->generateMesh();
    // r = -(0.5 * 100): the fan starts at the bottom and turns clockwise on screen.
    const std::vector<glm::vec2> expected = {
        {0, 0}, {0, -50}, {0, 0},    {0, -50}, {50, 0},  {0, 0}, {50, 0},  {0, 50},
        {0, 0}, {0, 50},  {-50, 0}, {0, 0},   {-50, 0}, {0, -50}, {0, 0},
    };
    // The fan has one triangle more than segments: (4 + 1) × 3 = 15. The first has no area, since
    // its third point falls back on the centre.
    ASSERT_EQ(mesh.vertexCount(), 15);
    EXPECT_EQ(mesh.triangleCount(), 5);
    for (int i = 0; i < 15; ++i) {
        expectVec(glm::vec2(mesh.vertices[i].position), expected[i], "position", i);
        // Triangles share no vertices, so the indices simply count up.
        EXPECT_EQ(mesh.indices[i], static_cast<std::uint32_t>(i));
        EXPECT_EQ(mesh.vertices[i].color, kColor);
    }
    // uv(p) = (0.1 + 0.5 (p.x / 100 + 0.5), 0.5 + 0.5 (p.y / 100 + 0.5)).
    expectVec(mesh.vertices[0].uv, {0.35f, 0.75f}, "uv", 0);
    expectVec(mesh.vertices[1].uv, {0.35f, 0.5f}, "uv", 1);
    expectVec(mesh.vertices[4].uv, {0.6f, 0.75f}, "uv", 4);
    expectVec(mesh.vertices[7].uv, {0.35f, 1.0f}, "uv", 7);
}

// The scale halves the area around its centre, so the half width in u falls from 0.25 to 0.125.
// The centre value moves only v, by 0.2 of the sprite's height of 0.5, from 0.75 to 0.85.
TEST_F(WidgetMeshImageTest, CircleTextureScaleAndCentreShift) {
    auto* c = image<UICircleForUV>(100, 100);
    c->sprite = sprite();
    c->segments(4);
    c->uvscale(0.5f);
    c->center(0.2f);
    const engine::UiMesh mesh = c->generateMesh();
    // a0 = 0.1 + 0.25 - 0.125, b0 = 0.5 + 0.1 + 0.25 - 0.125.
    expectVec(mesh.vertices[0].uv, {0.35f, 0.85f}, "uv", 0);
    expectVec(mesh.vertices[4].uv, {0.475f, 0.85f}, "uv", 4);
    expectVec(mesh.vertices[1].uv, {0.35f, 0.725f}, "uv", 1);
}

TEST_F(WidgetMeshImageTest, ACircleWithoutASpriteIsThePlainImage) {
    auto* c = image<UICircleForUV>(100, 100);
    // Without a sprite the segments play no part: the result is the ordinary rectangle of two
    // triangles.
    const engine::UiMesh mesh = c->generateMesh();
    EXPECT_EQ(mesh.vertexCount(), 4);
    EXPECT_EQ(mesh.triangleCount(), 2);
}

TEST_F(WidgetMeshImageTest, ACircleWithoutSegmentsDrawsNothing) {
    auto* c = image<UICircleForUV>(100, 100);
    // The sprite is needed here, or the plain rectangle would be drawn and the segment count would
    // not matter.
    c->sprite = sprite();
    c->segments(0);
    EXPECT_TRUE(c->generateMesh().empty());
}

// The limit is applied when a frame handles the size change. Width 40 allows at most 20, so 80
// becomes 20; a negative value is raised to 0.
TEST_F(WidgetMeshImageTest, ThicknessIsKeptWithinHalfTheWidthWhenTheSizeChanges) {
    auto* c = image<UICircleForUV>(100, 100);
    c->thickness(80);
    c->rectTransform()->sizeDelta = {40, 100};
    eng().runFrame();
    EXPECT_FLOAT_EQ(c->thickness(), 20);
    c->thickness(-3);
    // The width has to change again, from 40 to 60, to bring about the second check of the
    // thickness.
    c->rectTransform()->sizeDelta = {60, 100};
    eng().runFrame();
    EXPECT_FLOAT_EQ(c->thickness(), 0);
}

}  // namespace
