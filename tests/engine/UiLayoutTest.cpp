// Grid layout and scroll views: children placed in cells, content dragged, clamped, sprung
// back and flung through real pointer sequences.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Button.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiGeometry.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using engine::GridLayoutGroup;
using engine::ScrollRect;

class UiGridLayoutTest : public UiTest {};

// Cells are 100 × 50 with gaps of 10 and 20, so columns step by 110 and rows by 70. In a 400 × 300
// grid a flexible layout fits (400 + 10) / 110, that is 3 columns, or (300 + 20) / 70, that is 4
// rows when filling columns first. The top row starts at 300 - 50 = 250 and the next at 180.
TEST_F(UiGridLayoutTest, PlacesActiveChildrenInCells) {
    using G = GridLayoutGroup;
    // The start corner changes the filling order inside the block, while the alignment moves the
    // whole block. From the lower right the 320 × 120 block still hangs at the upper left, so the
    // first child sits at (220, 180). Centred, a 210 × 190 block starts at (95, 55). A block may
    // also overflow: five columns are 540 wide and right-aligned, so they begin at 400 - 540 =
    // -140.
    struct Case {
        const char* what;
        G::Constraint constraint;
        int count;
        G::Corner corner;
        G::Axis axis;
        engine::TextAnchor align;
        std::vector<glm::vec2> expect;  // bottom-left corner of each of the five children
        int columns, rows;
    };
    using A = engine::TextAnchor;
    const Case cases[] = {
        {"flexible rows", G::Constraint::Flexible, 0, G::Corner::UpperLeft, G::Axis::Horizontal, A::UpperLeft,
         {{0, 250}, {110, 250}, {220, 250}, {0, 180}, {110, 180}}, 3, 2},
        {"two columns", G::Constraint::FixedColumnCount, 2, G::Corner::UpperLeft, G::Axis::Horizontal, A::UpperLeft,
         {{0, 250}, {110, 250}, {0, 180}, {110, 180}, {0, 110}}, 2, 3},
        {"from the lower right", G::Constraint::Flexible, 0, G::Corner::LowerRight, G::Axis::Horizontal, A::UpperLeft,
         {{220, 180}, {110, 180}, {0, 180}, {220, 250}, {110, 250}}, 3, 2},
        {"columns first", G::Constraint::Flexible, 0, G::Corner::UpperLeft, G::Axis::Vertical, A::UpperLeft,
         {{0, 250}, {0, 180}, {0, 110}, {0, 40}, {110, 250}}, 2, 4},
        {"centred", G::Constraint::FixedColumnCount, 2, G::Corner::UpperLeft, G::Axis::Horizontal, A::MiddleCenter,
         {{95, 195}, {205, 195}, {95, 125}, {205, 125}, {95, 55}}, 2, 3},
        {"one row", G::Constraint::FixedRowCount, 1, G::Corner::UpperLeft, G::Axis::Horizontal, A::LowerRight,
         {{-140, 0}, {-30, 0}, {80, 0}, {190, 0}, {300, 0}}, 5, 1},
    };
    auto* gridObject = rect("Grid", canvasObject, 0, 0, 400, 300);
    std::vector<engine::SceneObject*> children;
    // The children start far outside and 1 × 1 in size, so a match proves that the grid wrote both
    // position and size.
    for (int i = 0; i < 5; ++i) children.push_back(rect("C" + std::to_string(i), gridObject, 999, 999, 1, 1));
    auto* grid = gridObject->addComponent<GridLayoutGroup>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->cellSize = {100, 50};
        grid->spacing = {10, 20};
        grid->constraint = c.constraint;
        grid->constraintCount = c.count;
        grid->startCorner = c.corner;
        grid->startAxis = c.axis;
        grid->childAlignment = c.align;
        // The frame applies the changed settings; the test does not call updateLayout itself here.
        eng().runFrame();
        EXPECT_EQ(grid->columns(), c.columns);
        EXPECT_EQ(grid->rows(), c.rows);
        for (int i = 0; i < 5; ++i) {
            engine::Rect r = engine::UiGeometry::screenRect(*children[i]->rectTransform());
            EXPECT_NEAR(r.x, c.expect[i].x, 1e-3f) << "child " << i;
            EXPECT_NEAR(r.y, c.expect[i].y, 1e-3f) << "child " << i;
            EXPECT_NEAR(r.width, 100, 1e-3f);
            EXPECT_NEAR(r.height, 50, 1e-3f);
        }
    }
    grid->constraint = G::Constraint::Flexible;
    grid->startCorner = G::Corner::UpperLeft;
    grid->startAxis = G::Axis::Horizontal;
    grid->childAlignment = A::UpperLeft;
    // The 5 moves the block right and the 7 moves it down.
    grid->padding = {5, 0, 7, 0};
    children[1]->setActive(false);
    // Lays out at once, without waiting for a frame.
    grid->updateLayout();
    // Child 2 moves up into the second cell: x is 5 + 110 and y is 300 - 7 - 50.
    EXPECT_EQ(engine::UiGeometry::screenRect(*children[2]->rectTransform()).min(), glm::vec2(115, 243))
        << "inactive children take no cell; padding moves the block";
    // Four active children still need 3 columns and 2 rows: 3 · 100 + 2 · 10 wide and 2 · 50 + 20
    // high, plus the padding.
    EXPECT_EQ(grid->preferredSize(), glm::vec2(5 + 320, 7 + 120));
}

class UiScrollRectTest : public UiTest {
protected:
    // The base set-up comes first because the canvas object used below belongs to it.
    void SetUp() override {
        UiTest::SetUp();
        auto* view = box("Scroll", canvasObject, 0, 0, 400, 400);
        scroll = view->addComponent<ScrollRect>();
        auto* viewport = rect("Viewport", view, 0, 0, 400, 400);
        viewport->addComponent<engine::RectMask>();
        auto* content = engine::SceneObject::createUI("Content", &viewport->transform());
        auto* c = content->rectTransform();
        // Anchors and pivot meet at the top-left corner, so an anchored y of 0 is the top of the
        // content and y grows as the content moves up.
        c->anchorMin = c->anchorMax = c->pivot = {0, 1};
        // 1000 high in a view of 400 leaves 600 of travel, the number the tests below count with.
        c->sizeDelta = {400, 1000};
        scroll->viewport = viewport->rectTransform();
        scroll->content = c;
        scroll->horizontal = false;
        // Inertia is off so that positions after a release are exact; the fling test turns it on
        // again.
        scroll->inertia = false;
        scroll->onValueChanged.add([this](glm::vec2 v) { reported.push_back(v); });
        eng().runFrame();
        // Drops whatever the first frame reported, so the tests see their own changes alone.
        reported.clear();
    }
    float contentY() const { return scroll->content->anchoredPosition.y; }

    ScrollRect* scroll = nullptr;
    std::vector<glm::vec2> reported;
};

TEST_F(UiScrollRectTest, DraggingMovesTheContentWithThePointer) {
    // The normalized position runs against the anchored y: 1 is the top, where y is 0, and 0 is
    // the bottom, where y is 600.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f) << "at the top";
    down({200, 100});
    move({200, 115});  // the drag begins here
    move({200, 215});
    // Counted from where the drag began, 215 - 115. The 15 px spent on starting it do not move the
    // content.
    EXPECT_FLOAT_EQ(contentY(), 100);
    EXPECT_FLOAT_EQ(scroll->content->anchoredPosition.x, 0) << "horizontal movement is off";
    ASSERT_FALSE(reported.empty());
    // 100 of the 600 are scrolled away, which leaves 500 / 600.
    EXPECT_NEAR(reported.back().y, 500.0f / 600.0f, 1e-5f);
    up({200, 215});
    eng().runFrames(3);
    EXPECT_FLOAT_EQ(contentY(), 100) << "no inertia: it stays";
    // The setters move the content directly: half of 600 is 300, and 0 is the far end.
    scroll->verticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(contentY(), 300);
    scroll->normalizedPosition({0, 0});
    EXPECT_FLOAT_EQ(contentY(), 600);
}

TEST_F(UiScrollRectTest, ClampedContentStopsAtItsEnds) {
    scroll->movementType = ScrollRect::MovementType::Clamped;
    // One drag covers at most 360 px, less than the 600 of travel. Three reach the end with room
    // for the part that starts each drag, so the clamp has to act.
    dragPointer({200, 20}, {200, 380}, 3);
    dragPointer({200, 20}, {200, 380}, 3);
    dragPointer({200, 20}, {200, 380}, 3);
    EXPECT_FLOAT_EQ(contentY(), 600);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.0f);
    // Two drags back cover up to 720 px, again more than the 600 needed.
    dragPointer({200, 380}, {200, 20}, 36);
    dragPointer({200, 380}, {200, 20}, 36);
    EXPECT_FLOAT_EQ(contentY(), 0);
}

// The fixture leaves the movement type alone, so this is the behaviour of a new scroll view.
TEST_F(UiScrollRectTest, ElasticContentStretchesPastItsEndAndSpringsBack) {
    down({200, 300});
    move({200, 290});
    move({200, 90});  // 200 past the top
    const float stretched = contentY();
    // Below 0 the content has left its upper end. Without resistance it would follow the pointer
    // all the way to -200.
    EXPECT_LT(stretched, 0);
    EXPECT_GT(stretched, -200) << "resisting";
    up({200, 90});
    // Both conditions are needed, as the velocity alone could be zero while the content is still
    // stretched.
    EXPECT_TRUE(eng().runUntil([&] { return scroll->velocity() == glm::vec2(0.0f) && std::abs(contentY()) < 1e-3f; }, 5));
    EXPECT_NEAR(reported.back().y, 1.0f, 1e-5f);
    // Once settled, the count must hold still: a view at rest that kept reporting would call its
    // listeners every frame.
    const auto settled = reported.size();
    eng().runFrames(5);
    EXPECT_EQ(reported.size(), settled) << "at rest: no more reports";
}

TEST_F(UiScrollRectTest, InertiaCarriesAFlingOnUntilItDecays) {
    scroll->inertia = true;
    down({200, 20});
    // Several moves in the same direction give the view a speed to carry on with at the release.
    for (float y : {30.0f, 60.0f, 90.0f, 120.0f}) move({200, y});
    up({200, 120});
    const float released = contentY();
    EXPECT_GT(scroll->velocity().y, 0);
    eng().runFrames(5);
    EXPECT_GT(contentY(), released) << "still moving after the release";
    // The velocity has to reach exactly zero, not just become small, or this wait would run to its
    // limit.
    EXPECT_TRUE(eng().runUntil([&] { return scroll->velocity() == glm::vec2(0.0f); }, 10));
    EXPECT_LE(contentY(), 600);
    EXPECT_GE(contentY(), 0);
}

TEST_F(UiScrollRectTest, ButtonsInTheContentClickOnATapButNotOnADrag) {
    // The item takes the top 100 of the 1000 high content, which shows at screen heights 300 to
    // 400, so a tap at 350 hits it.
    auto* item = box("Item", &scroll->content->sceneObject(), 0, 900, 400, 100);
    int clicks = 0;
    item->addComponent<engine::Button>()->onClick.add([&] { ++clicks; });
    tap({200, 350});
    EXPECT_EQ(clicks, 1);
    // The item travels along with the pointer and is still under it at the release, so it is the
    // drag that must cancel the click.
    dragPointer({200, 350}, {200, 390}, 4);
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(contentY(), 0) << "the drag scrolled";
}

TEST_F(UiScrollRectTest, ContentSmallerThanTheViewCountsAsTheViewsSize) {
    scroll->content->sizeDelta = {400, 200};
    scroll->movementType = ScrollRect::MovementType::Clamped;
    eng().runFrame();
    // The bounds are widened from 200 to the view's 400, which leaves no travel; the normalized
    // position is then 0, not 1.
    EXPECT_EQ(scroll->contentBounds().size(), glm::vec2(400, 400));
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0.0f);
    dragPointer({200, 20}, {200, 300}, 3);
    EXPECT_FLOAT_EQ(contentY(), 0);
}

}  // namespace
}  // namespace enginetest
