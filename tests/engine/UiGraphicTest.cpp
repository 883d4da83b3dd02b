// Geometry of images and raw images, custom geometry, and the mesh type.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RawImage.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using engine::Image;

// A failed create is recorded with EXPECT because ASSERT needs a function returning void. The
// caller then gets a null sprite.
std::shared_ptr<engine::Sprite> atlasSprite() {
    // A 100 × 50 texture; the sprite is the 40 × 20 area 10 px from the left, 5 px from the top.
    auto texture = std::make_shared<engine::Texture>(100, 50);
    auto s = engine::Sprite::create(texture, {10, 5, 40, 20}, {0.5f, 0.5f}, "part");
    EXPECT_TRUE(s) << s.error().text();
    return s.valueOr(nullptr);
}

class UiGraphicTest : public UiTest {};

TEST_F(UiGraphicTest, ColoursConvertToEightBitsRoundingHalfToEven) {
    EXPECT_EQ(engine::toColor32({0, 1, 0.5f, 1}), glm::u8vec4(0, 255, 128, 255));
    // Values outside 0..1 end at 0 or 255, NaN counts as 0, and 0.2 · 255 is 51.
    EXPECT_EQ(engine::toColor32({-1, 2, NAN, 0.2f}), glm::u8vec4(0, 255, 0, 51));
    // Three ties in a row tell the rounding modes apart: 0.5, 1.5 and 2.5 give 0, 2 and 2, where
    // rounding half up would give 1, 2 and 3.
    EXPECT_EQ(engine::toColor32({0.5f / 255.0f, 1.5f / 255.0f, 2.5f / 255.0f, 0}), glm::u8vec4(0, 2, 2, 0));
}

TEST_F(UiGraphicTest, MeshRefusesTrianglesOverMissingVertices) {
    engine::UiMesh m;
    m.addVertex({0, 0, 0}, {255, 255, 255, 255}, {0, 0});
    // The mesh holds index 0 alone, so the third corner is out of range. The throw must leave the
    // triangle list as it was.
    EXPECT_THROW(m.addTriangle(0, 0, 1), std::out_of_range);
    EXPECT_EQ(m.triangleCount(), 0);
}

TEST_F(UiGraphicTest, SimpleImageSpansItsRectangleWithTheSpriteArea) {
    auto* o = rect("Pic", canvasObject, 0, 0, 200, 100);
    auto* image = o->addComponent<Image>();
    image->sprite = atlasSprite();
    image->color = engine::Color(1, 0, 0, 1);
    engine::UiMesh m = image->generateMesh();
    ASSERT_EQ(m.vertexCount(), 4);
    ASSERT_EQ(m.triangleCount(), 2);
    // Local space: the pivot is the bottom-left corner here.
    EXPECT_EQ(m.vertices[0].position, glm::vec3(0, 0, 0));
    // Vertex 2 is the corner opposite vertex 0, so these two fix the extent of the quad and its UV
    // range.
    EXPECT_EQ(m.vertices[2].position, glm::vec3(200, 100, 0));
    EXPECT_NEAR(m.vertices[0].uv.x, 0.1f, 1e-6f);
    EXPECT_NEAR(m.vertices[0].uv.y, 0.5f, 1e-6f);  // 25 px from the top of 50
    // The right edge lies at (10 + 40) / 100.
    EXPECT_NEAR(m.vertices[2].uv.x, 0.5f, 1e-6f);
    // The sprite's area counts y from the top but UVs count from the bottom, so an upper edge 5 px
    // down becomes 1 - 5 / 50.
    EXPECT_NEAR(m.vertices[2].uv.y, 0.9f, 1e-6f);
    EXPECT_EQ(m.vertices[1].color, glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(image->mainTexture(), image->sprite->texture());

    // This order differs from the mesh's: index 0 is the top-left corner here and the bottom-left
    // corner there.
    auto uv = Image::spriteUVs(image->sprite.get());  // top-left, top-right, bottom-left, bottom-right
    EXPECT_NEAR(uv[0].y, 0.9f, 1e-6f);
    EXPECT_NEAR(uv[1].x, 0.5f, 1e-6f);
    EXPECT_NEAR(uv[3].y, 0.5f, 1e-6f);

    // The native size is the sprite's own area in pixels, not the whole 100 × 50 texture.
    image->setNativeSize();
    EXPECT_EQ(o->rectTransform()->size(), glm::vec2(40, 20));
}

// Filling cuts the quad and its UVs by the same share, so the picture is cropped and not squeezed.
// Origin 0 keeps the left or bottom part and origin 1 the right or top: a quarter of 200 from
// origin 1 spans 150..200 with UVs 0.75..1. An amount above 1 counts as 1.
TEST_F(UiGraphicTest, FilledImagesShowTheirFillAmount) {
    struct Case {
        Image::FillMethod method;
        int origin;
        float amount;
        float lo, hi;  // extent along the fill axis
        float uvLo, uvHi;
    };
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0, 0.25f, 0, 50, 0, 0.25f},
        {Image::FillMethod::Horizontal, 1, 0.25f, 150, 200, 0.75f, 1},
        {Image::FillMethod::Horizontal, 0, 1.0f, 0, 200, 0, 1},
        {Image::FillMethod::Horizontal, 0, 7.0f, 0, 200, 0, 1},
        {Image::FillMethod::Vertical, 0, 0.5f, 0, 50, 0, 0.5f},
        {Image::FillMethod::Vertical, 1, 0.5f, 50, 100, 0.5f, 1},
    };
    // No sprite is set, so the UVs of the full image run from 0 to 1 and equal the filled share.
    auto* image = rect("Bar", canvasObject, 0, 0, 200, 100)->addComponent<Image>();
    image->type = Image::Type::Filled;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin << " amount " << c.amount);
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillAmount = c.amount;
        engine::UiMesh m = image->generateMesh();
        ASSERT_EQ(m.vertexCount(), 4);
        // Index of the axis being filled, used for positions and UVs alike: 0 is x, 1 is y.
        const int a = c.method == Image::FillMethod::Horizontal ? 0 : 1;
        EXPECT_FLOAT_EQ(m.vertices[0].position[a], c.lo);
        EXPECT_FLOAT_EQ(m.vertices[2].position[a], c.hi);
        EXPECT_FLOAT_EQ(m.vertices[0].uv[a], c.uvLo);
        EXPECT_FLOAT_EQ(m.vertices[2].uv[a], c.uvHi);
    }
    // With nothing to show the mesh is empty, rather than a quad of zero width. NaN has to end
    // here too.
    for (float nothing : {0.0f, -1.0f, NAN}) {
        image->fillAmount = nothing;
        EXPECT_TRUE(image->generateMesh().empty());
    }
}

TEST_F(UiGraphicTest, RawImageUsesItsUvRectAndNativeSize) {
    auto* o = rect("Raw", canvasObject, 0, 0, 10, 10);
    auto* raw = o->addComponent<engine::RawImage>();
    raw->texture = std::make_shared<engine::Texture>(64, 32);
    // Position and size in UV space: the right half and the lower half, so u runs 0.5..1 and v
    // runs 0..0.5.
    raw->uvRect = {0.5f, 0, 0.5f, 0.5f};
    engine::UiMesh m = raw->generateMesh();
    EXPECT_EQ(m.vertices[0].uv, glm::vec2(0.5f, 0));
    EXPECT_EQ(m.vertices[2].uv, glm::vec2(1, 0.5f));
    // The visible share of the texture decides the size: 64 · 0.5 by 32 · 0.5.
    raw->setNativeSize();
    EXPECT_EQ(o->rectTransform()->size(), glm::vec2(32, 16));
}

// A triangle pointing down, as custom image geometry does.
class Wedge : public Image {
protected:
    // Overriding this replaces the image's quad. The points follow rect(), so a 100 × 40 object
    // gives (0, 40), (100, 40) and (50, 0).
    void populateMesh(engine::UiMesh& m) override {
        const engine::Rect r = rect();
        const auto c = engine::toColor32(color);
        m.addVertex({r.x, r.y + r.height, 0}, c, {0, 1});
        m.addVertex({r.x + r.width, r.y + r.height, 0}, c, {1, 1});
        m.addVertex({r.x + r.width * 0.5f, r.y, 0}, c, {0.5f, 0});
        m.addTriangle(0, 1, 2);
    }
};

// Takes effect by sitting on the same object as the graphic; the test never hands it to the wedge.
class Shift : public engine::Component, public engine::MeshModifier {
public:
    void modifyMesh(engine::UiMesh& m) override {
        for (auto& v : m.vertices) v.position.x += 1000;
    }
};

// Adds one vertex and then names three, so addTriangle throws out of the override while the mesh
// is half built.
class Broken : public Image {
protected:
    void populateMesh(engine::UiMesh& m) override {
        m.addVertex({0, 0, 0}, {0, 0, 0, 255}, {0, 0});
        m.addTriangle(0, 1, 2);
    }
};

TEST_F(UiGraphicTest, CustomGeometryAndModifiersReplaceOrChangeTheShape) {
    auto* o = rect("Wedge", canvasObject, 0, 0, 100, 40);
    auto* wedge = o->addComponent<Wedge>();
    EXPECT_EQ(wedge->generateMesh().triangleCount(), 1);
    o->addComponent<Shift>();
    wedge->meshModifier = [](engine::UiMesh& m) { m.vertices[2].position.y = -5; };
    engine::UiMesh m = wedge->generateMesh();
    EXPECT_EQ(m.vertices[0].position, glm::vec3(1000, 40, 0)) << "component modifiers first";
    // The tip starts at (50, 0). The component adds 1000 to x and the callback sets y, so one mesh
    // has to show both changes.
    EXPECT_EQ(m.vertices[2].position, glm::vec3(1050, -5, 0)) << "then the callback";

    auto* bad = rect("Bad", canvasObject, 0, 0, 10, 10)->addComponent<Broken>();
    // The exception stays inside generateMesh: the vertex already added is dropped, and the log
    // names the object.
    EXPECT_TRUE(bad->generateMesh().empty());
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "UI geometry of Bad failed"));
}

TEST_F(UiGraphicTest, ComponentsAreCreatedAndFilledByName) {
    auto& reg = engine::TypeRegistry::instance();
    auto* o = rect("Named", canvasObject, 0, 0, 10, 10);
    auto* c = o->addComponent("Image");
    ASSERT_TRUE(dynamic_cast<Image*>(c));
    // The double is converted to the float field.
    EXPECT_TRUE(reg.setField(*c, "fillAmount", 0.5));
    EXPECT_TRUE(reg.setField(*c, "color", engine::Color::red()));
    EXPECT_TRUE(reg.setField(*c, "raycastTarget", false));
    EXPECT_FLOAT_EQ(static_cast<Image*>(c)->fillAmount, 0.5f);
    EXPECT_FALSE(static_cast<Image*>(c)->raycastTarget);
    EXPECT_EQ(o->getComponent("Graphic"), c) << "an image is a graphic";
    // A value of the wrong type is refused with false and the field keeps the 0.5 set above.
    EXPECT_FALSE(reg.setField(*c, "fillAmount", std::string("lots")));
    EXPECT_FLOAT_EQ(static_cast<Image*>(c)->fillAmount, 0.5f) << "a bad value changes nothing";
    // Types are looked up by string, so a missing registration shows at run time and not when
    // compiling.
    for (const char* name : {"Canvas", "Image", "RawImage", "Text", "Button", "Toggle", "ToggleGroup", "Slider", "ScrollRect",
                             "GridLayoutGroup", "CanvasGroup", "BoxCollider", "RectMask", "Selectable", "Graphic"}) {
        EXPECT_TRUE(reg.find(name)) << name;
    }
}

}  // namespace
}  // namespace enginetest
