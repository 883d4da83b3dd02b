// The paged scroll list: cards for the rows in view plus one, re-filled while scrolling by
// real drags; shrinking lists; card clicks; page moves in both directions.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/resources/AppResources.h"
#include "clientframe/ui/ScrollCtrlArea.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "tests/engine/UiFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

// Drives a card list that recycles its cards while it scrolls, inside a real UI scene. The fixture
// builds a scroll view, viewport and content, attaches the list and runs one frame; drags then go
// in as pointer input, the scroll view moves the content, and the list re-fills its cards from the
// new offset. Items are integers equal to their own index and a card keeps the item it was last
// filled with, so the numbers read back from the cards are item positions. Each test makes its own
// list through the fixture before it drags, taps or changes data.
class TestResources : public AppResources {
public:
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return "UIIcon/" + t; }
    std::string getUIPrefabPath(const std::string& t) override { return "UIPrefab/" + t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

class NumberCard : public ScrollCtrlCard<int> {
public:
    // Counts re-fills, because a card given the same item again would look unchanged by its item
    // alone.
    int fills = 0;
    void frushCard(const int& tdata) override {
        cdata = tdata;
        ++fills;
    }
};

using List = ScrollCtrlArea<NumberCard, int>;

// Each value equals its index, so numbers(3) is 0, 1, 2; numbers(0) is empty and stands for a list
// without items.
std::vector<int> numbers(int n) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

class WidgetScrollListTest : public enginetest::UiTest {
protected:
    void SetUp() override {
        enginetest::UiTest::SetUp();
        registerClientFrameTypes();
        // The path has to match what TestResources gives for the prefab name "Card" that makeList
        // passes. The Fx child is there for the effect position test.
        writeBuiltin("UIPrefab/Card.json", R"({"rect": {}, "components": [{"type": "Image"}], "children": [{"name": "Fx", "rect": {}}]})");
        engine::SceneObject::create("Resources")->addComponent<TestResources>();
    }

    // A 300 × 300 scroll view at the screen's origin whose content starts as large as the
    // view along `vertical` and 100 across: one card a row (or column) of 100 × 100.
    List* makeList(bool vertical, int items, std::function<void(const int&)> callBack = {}) {
        auto* view = rect("List", canvasObject, 0, 0, 300, 300);
        auto* viewport = rect("Viewport", view, 0, 0, 300, 300);
        viewport->addComponent<engine::Image>();
        auto* content = engine::SceneObject::createUI("Content", &viewport->transform());
        auto* r = content->rectTransform();
        // Anchors and pivot at the top left make the content's position the scroll offset itself:
        // it grows upwards from 0 in a vertical list and goes below 0 in a horizontal one.
        r->anchorMin = r->anchorMax = r->pivot = {0, 1};
        r->sizeDelta = vertical ? glm::vec2(100, 300) : glm::vec2(300, 100);
        scroll = view->addComponent<engine::ScrollRect>();
        scroll->content = r;
        scroll->viewport = viewport->rectTransform();
        scroll->horizontal = !vertical;
        scroll->vertical = vertical;
        // With inertia the content would glide on after the release, and the exact offsets the
        // tests expect would not hold.
        scroll->inertia = false;
        List* list = view->addComponent<List>();
        list->initList(vertical ? "Vertical" : "Horizontal", "Card", 100, 100, 0, 0, numbers(items), std::move(callBack));
        list->frushScrollList(true);
        eng().runFrame();
        return list;
    }
    // The items the active cards show, in card order.
    static std::vector<int> shown(List* list) {
        std::vector<int> out;
        for (NumberCard* c : list->cardList) {
            // Cards the list no longer needs stay in cardList but inactive, and still carry an old
            // item, so they must be left out.
            if (c->active()) out.push_back(c->cdata);
        }
        return out;
    }
    // A drag by `by` after a first move that starts the drag (the content follows from there).
    void dragBy(glm::vec2 from, glm::vec2 by) {
        // The sign is taken per axis, so an axis without movement stays put. From {150, 50} by {0,
        // 250} the pointer goes to y 70, 195 and 320; the first 20 px only start the drag, and the
        // content moves 250, not 270.
        const glm::vec2 start = from + 20.0f * glm::sign(by);
        down(from);
        move(start);
        move(start + by * 0.5f);
        move(start + by);
        up(start + by);
    }

    // Set by makeList, so it is null before the first list and refers to the latest one after
    // that.
    engine::ScrollRect* scroll = nullptr;
};

TEST_F(WidgetScrollListTest, SevenItemsInThreeRowsScrolledTwoAndAHalfRows) {
    List* list = makeList(true, 7);
    EXPECT_EQ(list->baseCount, 1);
    // The view of 300 holds 300 / 100 = 3 rows, and bagLen is one more, so a row cut off at the
    // top still leaves the bottom covered. Content height is 7 rows, card area height 4.
    EXPECT_EQ(list->lenCount, 3);
    EXPECT_EQ(list->contentlen, 7);
    EXPECT_EQ(list->bagLen, 4);
    ASSERT_EQ(list->cardList.size(), 4u);
    EXPECT_FLOAT_EQ(list->BagContent->height(), 700);
    EXPECT_FLOAT_EQ(list->BagArea->height(), 400);
    EXPECT_EQ(shown(list), (std::vector<int>{0, 1, 2, 3}));

    dragBy({150, 50}, {0, 250});
    EXPECT_FLOAT_EQ(list->ctrlBagContentPos(), 250);
    // 250 / 100 rounds down to row 2. The card area moves down by those 2 whole rows inside the
    // content, which puts the first card on item 2.
    EXPECT_EQ(list->beginPos, 2);
    EXPECT_FLOAT_EQ(list->BagArea->y(), -200);
    EXPECT_EQ(shown(list), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(list->nearPage(), 2) << "2.5 rows: halfway goes to the even page";
    EXPECT_FALSE(list->isEndDisplay());
    EXPECT_EQ(list->cardList.size(), 4u);
}

TEST_F(WidgetScrollListTest, ScrollingWithinARowDoesNotRefillTheCards) {
    List* list = makeList(true, 7);
    dragBy({150, 50}, {0, 130});
    // Read after the first drag, which passes from row 0 to row 1 and so may re-fill. The second
    // goes from 130 to 170, still inside row 1.
    const int fills = list->cardList[0]->fills;
    dragBy({150, 50}, {0, 40});
    EXPECT_EQ(list->beginPos, 1);
    EXPECT_EQ(list->cardList[0]->fills, fills);
}

TEST_F(WidgetScrollListTest, AShrinkingListHidesItsSurplusCardsAndKeepsThem) {
    struct Case {
        int to;
        std::vector<int> shown;
    };
    // The order matters: the list goes from 10 items to 3, to none, and back up to 6, so the last
    // step has to bring hidden cards back. It shows 4 of 6 because there are only 4 cards.
    const Case cases[] = {{3, {0, 1, 2}}, {0, {}}, {6, {0, 1, 2, 3}}};
    List* list = makeList(true, 10);
    ASSERT_EQ(list->cardList.size(), 4u);
    // References rather than plain pointers, since a reference turns false when its card is
    // destroyed.
    std::vector<engine::Ref<NumberCard>> cards(list->cardList.begin(), list->cardList.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        list->dataList = numbers(c.to);
        list->frushScrollList(true);
        EXPECT_EQ(shown(list), c.shown);
        ASSERT_EQ(list->cardList.size(), 4u);
        for (auto& card : cards) EXPECT_TRUE(card) << "cards are never destroyed";
    }
}

TEST_F(WidgetScrollListTest, ClickingACardRunsTheCallBackWithItsItemOnlyWhenThereIsOne) {
    List* plain = makeList(true, 7);
    for (NumberCard* c : plain->cardList) EXPECT_EQ(c->getComponent<GeneralUIBtn>(), nullptr);
    tap({50, 250});  // nothing happens, nothing breaks
    // The first list covers the same part of the screen, so it has to be gone before the taps
    // meant for the second one.
    engine::destroy(&plain->sceneObject());
    eng().runFrame();

    std::vector<int> clicked;
    List* list = makeList(true, 7, [&](const int& item) { clicked.push_back(item); });
    tap({50, 250});  // top row
    dragBy({150, 50}, {0, 250});
    tap({50, 250});  // 50 px below the top: content 300 px down
    // Content 300 px down is exactly where row 3 begins, so the second tap gives item 3, not 2.
    EXPECT_EQ(clicked, (std::vector<int>{0, 3}));
    EXPECT_NE(list->cardList[0]->getComponent<GeneralUIBtn>(), nullptr);
}

TEST_F(WidgetScrollListTest, MovingToAPageStepsATenthOfARowEachFixedStep) {
    List* list = makeList(true, 7);
    EXPECT_EQ(list->moveToPage(3), 3);
    EXPECT_TRUE(list->automove.running());
    eng().runFrame();
    EXPECT_FLOAT_EQ(list->ctrlBagContentPos(), 10);
    // The way to page 3 is 300 px at 10 px a step, or 30 steps; 40 more frames leave some to
    // spare.
    eng().runFrames(40);
    EXPECT_FALSE(list->automove.running());
    EXPECT_FLOAT_EQ(list->ctrlBagContentPos(), 300);
    EXPECT_EQ(shown(list), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(list->nearPage(), 3);

    // 7 + 1 - 4 = 4, the page at which the last 3 rows fill the view.
    EXPECT_EQ(list->moveToPage(10), 4) << "limited to contentlen + 1 - bagLen";
    EXPECT_EQ(list->moveToPage(-2), 0);
    list->stopAutoMove();
    EXPECT_FALSE(list->automove.running());
}

TEST_F(WidgetScrollListTest, AHorizontalListPagesToTheLeftOfItsStart) {
    List* list = makeList(false, 7);
    EXPECT_EQ(list->baseCount, 1);
    EXPECT_EQ(list->lenCount, 3);
    EXPECT_FLOAT_EQ(list->BagContent->width(), 700);
    dragBy({250, 150}, {-250, 0});
    EXPECT_FLOAT_EQ(list->ctrlBagContentPos(), -250);
    EXPECT_EQ(shown(list), (std::vector<int>{2, 3, 4, 5})) << "-ceil(-2.5) = 2";
    EXPECT_FLOAT_EQ(list->BagArea->x(), 200);
    EXPECT_EQ(list->nearPage(), 2);

    EXPECT_EQ(list->moveToPage(1), 1);
    EXPECT_TRUE(list->automove.running());
    // From -250 to -100 are 150 px, so 15 steps would do.
    eng().runFrames(30);
    EXPECT_FLOAT_EQ(list->ctrlBagContentPos(), -100);
    EXPECT_EQ(list->nearPage(), 1);
    EXPECT_EQ(shown(list), (std::vector<int>{1, 2, 3, 4}));
    list->moveToPage(4);
    eng().runFrames(60);
    EXPECT_FLOAT_EQ(list->ctrlBagContentPos(), -400);
    EXPECT_FALSE(list->isEndDisplay()) << "exactly at the end is not past it";
    // The view is at page 4, but the first card stays on item 3: 4 cards starting at item 4 would
    // run past the 7 items.
    EXPECT_EQ(shown(list), (std::vector<int>{3, 4, 5, 6}));
}

TEST_F(WidgetScrollListTest, EffectPositionsFollowTheScrollAndTheBaseSizeSetsTheCardsARow) {
    List* list = makeList(true, 7);
    dragBy({150, 50}, {0, 250});
    // The arguments are the offset 1, the scale 10 and the name of the child to move in the cards.
    list->frushFxPos(1, 10, "Fx");
    // a = 250 + (-200): x = (50 - 100 i) / 100 * 10 + 1.
    EXPECT_FLOAT_EQ((*list->cardList[0])["Fx"]->x(), 6);
    EXPECT_FLOAT_EQ((*list->cardList[1])["Fx"]->x(), -4);

    // A width of 200 holds 200 / 100 = 2 cards a row, so 7 items need 4 rows, the last one half
    // full.
    list->ChangeBaseSize(200);
    EXPECT_EQ(list->baseCount, 2);
    EXPECT_FLOAT_EQ(list->BagContent->width(), 200);
    EXPECT_FLOAT_EQ(list->BagArea->width(), 200);
    list->frushScrollList(true);
    EXPECT_EQ(list->contentlen, 4);
    EXPECT_EQ(list->cardList.size(), 7u) << "(3 + 1) rows of 2 slots, one a card per item";
    // 4 rows fit the 4 rows of cards, so the first card goes back to item 0 even after the drag.
    EXPECT_EQ(shown(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    eng().runFrame();
    // Cell centres: the grid fills rows first.
    EXPECT_FLOAT_EQ(list->cardList[1]->x(), 150);
    EXPECT_FLOAT_EQ(list->cardList[1]->y(), -50);
    EXPECT_FLOAT_EQ(list->cardList[2]->x(), 50);
    EXPECT_FLOAT_EQ(list->cardList[2]->y(), -150);
}

TEST_F(WidgetScrollListTest, AutoSizeShrinksAShortListsViewAndClampsIt) {
    List* list = makeList(true, 7);
    list->ableAutoSize = true;
    list->dataList = numbers(2);
    list->frushScrollList(true);
    EXPECT_EQ(scroll->movementType, engine::ScrollRect::MovementType::Clamped);
    // Two rows of 100 are less than the view of 300, so the view itself shrinks to them.
    EXPECT_FLOAT_EQ(list->height(), 200);
    list->dataList = numbers(7);
    list->frushScrollList(true);
    EXPECT_EQ(scroll->movementType, engine::ScrollRect::MovementType::Elastic);
    // The view returns to the height it had at first, not to the 200 the short list left behind.
    EXPECT_FLOAT_EQ(list->height(), 300);
}

}  // namespace
