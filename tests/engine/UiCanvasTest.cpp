// Canvas scaling to the screen, layout rectangles resolved to screen pixels, draw order and
// the resolved draw list.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDrawList.h"
#include "engine/ui/UiGeometry.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using engine::Rect;

// The absolute tolerance of a thousandth of a pixel absorbs the rounding of scales such as 2/3.
void expectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

class UiCanvasTest : public UiTest {};

TEST_F(UiCanvasTest, ScalesToMatchTheScreenWidth) {
    struct Case {
        int w, h;
        float match;
        float scale, unitsW, unitsH;
    };
    // Match 0 scales by width over 1080, match 1 by height over 1920, and the canvas size is the
    // screen divided by that scale. For 1080 × 2400, match 0 gives scale 1 and 1080 × 2400 units;
    // match 1 gives 2400 / 1920 = 1.25 and so 864 × 1920 units.
    const Case cases[] = {
        {1080, 1920, 0, 1.0f, 1080, 1920},   {540, 960, 0, 0.5f, 1080, 1920},      {1440, 2560, 0, 4.0f / 3, 1080, 1920},
        {1080, 2400, 0, 1.0f, 1080, 2400},   {720, 1600, 0, 2.0f / 3, 1080, 2400}, {1080, 2400, 1, 1.25f, 864, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " match " << c.match);
        eng().device().screenSize(c.w, c.h);
        canvas->matchWidthOrHeight = c.match;
        eng().runFrame();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
        EXPECT_NEAR(canvas->size().x, c.unitsW, 1e-2f);
        EXPECT_NEAR(canvas->size().y, c.unitsH, 1e-2f);
        // The canvas itself is the screen; a 100 × 50 box in its top-right corner keeps its
        // size in canvas units.
        expectRect(engine::UiGeometry::screenRect(*canvasObject->rectTransform()), 0, 0, c.w, c.h);
        auto* corner = engine::SceneObject::createUI("Corner", &canvasObject->transform());
        auto* r = corner->rectTransform();
        // With anchors and pivot in the top-right corner the box grows left and down from it. On
        // 540 × 960 at scale 0.5 it is 50 × 25 pixels and starts at (490, 935).
        r->anchorMin = r->anchorMax = r->pivot = {1, 1};
        r->sizeDelta = {100, 50};
        expectRect(engine::UiGeometry::screenRect(*r), c.w - 100 * c.scale, c.h - 50 * c.scale, 100 * c.scale, 50 * c.scale);
        engine::destroy(corner);
    }
}

TEST_F(UiCanvasTest, StretchedChildrenResolveAgainstACanvasBelowAScaledObject) {
    // As in the launch scene: the canvas below a plain, scaled and moved object, pivot at 0.
    auto* holder = engine::SceneObject::create("Holder");
    // Neither this offset nor this scale may show in the pixel rectangle expected below: the
    // canvas is fitted to the screen in spite of its parent's transform.
    holder->transform().localPosition({300, -20, 5});
    holder->transform().localScale({2, 2, 1});
    auto* c = engine::SceneObject::createUI("Canvas2", &holder->transform());
    c->rectTransform()->pivot = {0, 0};
    c->addComponent<engine::Canvas>();
    eng().device().screenSize(540, 960);
    auto* panel = engine::SceneObject::createUI("Panel", &c->transform());
    auto* r = panel->rectTransform();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 0.5f};
    // The anchors span 1080 × 960 units, and 40 less each way leaves 1040 × 920. At scale 0.5 that
    // is 520 × 460 pixels with a margin of 10.
    r->sizeDelta = {-40, -40};  // 20 units inside on each side
    expectRect(engine::UiGeometry::screenRect(*r), 10, 10, 520, 460);
    // (10, 10) is the panel's bottom-left corner on screen, so it has to map to the minimum corner
    // of rect().
    auto local = engine::UiGeometry::screenToLocal(*r, {10, 10});
    ASSERT_TRUE(local);
    EXPECT_NEAR(local->x, r->rect().x, 1e-3f);
    EXPECT_NEAR(local->y, r->rect().y, 1e-3f);
    EXPECT_TRUE(engine::UiGeometry::containsScreenPoint(*r, {270, 240}));
    // The panel ends at y = 10 + 460 = 470, so 480 is just above it, while (270, 240) is its
    // centre.
    EXPECT_FALSE(engine::UiGeometry::containsScreenPoint(*r, {270, 480}));
}

TEST_F(UiCanvasTest, DrawListOrdersCanvasesBySortingOrderThenHierarchy) {
    auto* top = engine::SceneObject::createUI("Top");
    top->addComponent<engine::Canvas>()->sortingOrder = 5;
    auto* later = engine::SceneObject::createUI("Later");  // same order as the fixture's canvas, later in the scene
    later->addComponent<engine::Canvas>();
    box("A", top, 0, 0, 10, 10);
    box("B", canvasObject, 0, 0, 10, 10);
    auto* c = box("C", canvasObject, 0, 0, 10, 10);
    box("C1", c, 0, 0, 5, 5);
    box("D", later, 0, 0, 10, 10);
    // Neither an inactive object nor a disabled image leaves an item in the list.
    auto hidden = box("Hidden", canvasObject, 0, 0, 10, 10);
    hidden->setActive(false);
    auto* off = box("Off", canvasObject, 0, 0, 10, 10);
    off->getComponent<engine::Image>()->enabled(false);

    std::vector<std::string> order;
    for (const auto& item : engine::collectDrawList().items) order.push_back(item.graphic->name());
    // A parent comes before its child (C, C1). The fixture's canvas and Later have the same
    // sorting order, so the place in the scene puts D after them.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "C1", "D", "A"}));
}

TEST_F(UiCanvasTest, DrawItemsCarryScreenGeometryFinalColourAndTexture) {
    eng().device().screenSize(540, 960);
    auto* group = rect("Group", canvasObject, 0, 0, 1080, 1920);
    // Nested groups multiply: the image's own 0.8 × 0.5 × 0.5 = 0.2, the alpha expected in both
    // the item and its vertices.
    group->addComponent<engine::CanvasGroup>()->alpha = 0.5f;
    auto* inner = rect("Inner", group, 0, 0, 1080, 1920);
    inner->addComponent<engine::CanvasGroup>()->alpha = 0.5f;
    auto* pic = rect("Pic", inner, 100, 200, 300, 400);
    auto* raw = pic->addComponent<engine::RawImage>();
    raw->texture = std::make_shared<engine::Texture>(4, 4);
    raw->color = {1, 0.5f, 0, 0.8f};
    auto* faded = box("Faded", canvasObject, 0, 0, 10, 10);
    faded->addComponent<engine::CanvasGroup>()->alpha = 0;

    auto list = engine::collectDrawList();
    ASSERT_EQ(list.items.size(), 1u) << "a graphic under a fully transparent group is not drawn";
    const auto& item = list.items[0];
    EXPECT_EQ(item.texture, raw->texture);
    EXPECT_EQ(item.color, engine::Color(1, 0.5f, 0, 0.2f));
    expectRect(item.mesh.bounds(), 50, 100, 150, 200);
    for (const auto& v : item.mesh.vertices) EXPECT_EQ(v.color, engine::toColor32({1, 0.5f, 0, 0.2f}));
    EXPECT_FALSE(item.clipRect);
}

TEST_F(UiCanvasTest, MasksClipDrawItemsAndPointerHits) {
    auto* view = rect("View", canvasObject, 100, 100, 200, 200);
    view->addComponent<engine::RectMask>();
    // In screen pixels View covers 100 to 300 both ways, Inner x 150 to 550 and y 150 to 200.
    // Their overlap, x 150 to 300 and y 150 to 200, is the clip rectangle expected below.
    auto* inner = rect("Inner", view, 50, 50, 400, 50);
    inner->addComponent<engine::RectMask>();
    auto* item = box("Item", inner, 0, 0, 1000, 1000);
    auto list = engine::collectDrawList();
    ASSERT_EQ(list.items.size(), 1u);
    ASSERT_TRUE(list.items[0].clipRect);
    expectRect(*list.items[0].clipRect, 150, 150, 150, 50);
    auto& es = eng().eventSystem();
    EXPECT_EQ(es.raycast({200, 175}).sceneObject.get(), item);
    // Item itself covers both of these points, so the misses come from the masks: x 350 is past
    // View's edge at 300, y 250 is above Inner's at 200.
    EXPECT_FALSE(es.raycast({350, 175}).isValid()) << "outside the outer mask";
    EXPECT_FALSE(es.raycast({200, 250}).isValid()) << "outside the inner mask";
}

TEST_F(UiCanvasTest, TextDrawItemsNameTheirFontAndGlyphs) {
    eng().device().screenSize(540, 960);
    auto* label = rect("Label", canvasObject, 0, 0, 400, 100);
    auto* text = label->addComponent<engine::Text>();
    text->text = "<size=40>A</size>b c";
    text->fontSize = 20;
    auto list = engine::collectDrawList();
    ASSERT_EQ(list.items.size(), 1u);
    const auto& item = list.items[0];
    // The tags yield no glyphs but the space does: A, b, space, c. Four vertices a glyph make 16,
    // and the last glyph starts at vertex 3 × 4 = 12.
    ASSERT_EQ(item.glyphs.size(), 4u);
    EXPECT_EQ(item.mesh.vertexCount(), 16);
    EXPECT_EQ(item.glyphs[0].codepoint, U'A');
    EXPECT_FLOAT_EQ(item.glyphs[0].pixelSize, 20.0f) << "40 canvas units at half scale";
    EXPECT_FLOAT_EQ(item.glyphs[1].pixelSize, 10.0f);
    EXPECT_EQ(item.glyphs[3].firstVertex, 12);
    // The test does not demand a font face, just that the item has one exactly when the component
    // does.
    EXPECT_EQ(item.font != nullptr, text->fontFace() != nullptr);
    EXPECT_EQ(item.color, engine::Color::black());
}

}  // namespace
}  // namespace enginetest
