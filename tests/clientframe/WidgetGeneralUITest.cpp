// The general widgets through real pointer sequences: button callbacks, long press and
// pressed look; icons by name with late answers; the slider's drag report.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/node/UINode.h"
#include "clientframe/ui/GeneralUIBtn.h"
#include "clientframe/ui/GeneralUIIcon.h"
#include "clientframe/ui/GeneralUISlider.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/Slider.h"
#include "tests/engine/UiFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using Events = std::vector<std::string>;

namespace {

// Drives the general button, icon and slider widgets with simulated pointer input and checks the
// callbacks, looks and values that come out. button() builds a button whose seven handlers append
// a word to calls, so a test can compare a whole event sequence at once. The icon tests replace
// the static iconSource to decide when and how a request is answered. These hooks are static and
// outlive a test, so TearDown has to clear them.
class WidgetGeneralUITest : public enginetest::UiTest {
protected:
    // The hooks hold lambdas that capture locals of a test body by reference. Left in place, they
    // would be called in a later test after those locals are gone. They are emptied before the
    // base fixture takes the scene down.
    void TearDown() override {
        GeneralUIBtn::generalCallBack = {};
        GeneralUIIcon::iconSource = {};
        GeneralUIIcon::textureSource = {};
        enginetest::UiTest::TearDown();
    }

    // A 200 × 200 button at (100, 100) with a label child that also catches the pointer.
    GeneralUIBtn* button(int displayMode = 1) {
        auto* o = box("Btn", canvasObject, 100, 100, 200, 200);
        // The label covers the middle of the button, so the point inside (200, 200) hits the label
        // first. The button's handlers run only if the event is handed up to the parent.
        box("Text", o, 50, 50, 100, 100);
        auto* node = o->addComponent<UINode>();
        GeneralUIBtn* btn = node->UIbtn();
        btn->displayMode = displayMode;
        // note("click") gives a handler that ignores its button and appends "click" to calls. The
        // outer lambda exists only to bind the word.
        auto note = [this](const char* what) { return [this, what](GeneralUIBtn*) { calls.push_back(what); }; };
        btn->bindonClick = note("click");
        btn->bindonPointerDown = note("down");
        btn->bindonPointerUp = note("up");
        btn->bindonPointerEnter = note("enter");
        btn->bindonPointerExit = note("exit");
        btn->bindonDrag = note("drag");
        btn->bindonDrop = note("drop");
        return btn;
    }
    float scaleOf(GeneralUIBtn* b) const { return b->transform().localScale().x; }

    // Handler names in the order they ran; tests clear it when only the later events matter.
    Events calls;
    const glm::vec2 inside{200, 200};
    const glm::vec2 outside{600, 600};
};

TEST_F(WidgetGeneralUITest, ATapRunsTheCallbacksInOrderAndShowsThePressedLook) {
    GeneralUIBtn* btn = button();
    int general = 0;
    // The general callback is shared by all buttons, so it receives the button concerned. It must
    // run once for the whole tap, not once for each of the four events.
    GeneralUIBtn::generalCallBack = [&](GeneralUIBtn* b) {
        EXPECT_EQ(b, btn);
        ++general;
    };
    down(inside);
    EXPECT_FLOAT_EQ(scaleOf(btn), 0.9f);
    EXPECT_TRUE(btn->isPress);
    up(inside);
    // The click comes after the up, so an up handler sees the button before its click handler has
    // run.
    EXPECT_EQ(calls, (Events{"enter", "down", "up", "click"}));
    EXPECT_EQ(general, 1);
    EXPECT_FLOAT_EQ(scaleOf(btn), 1.0f);
    EXPECT_FALSE(btn->isPress);
}

TEST_F(WidgetGeneralUITest, ADisabledButtonIgnoresThePointerButAReleaseRestoresTheNormalLook) {
    GeneralUIBtn* btn = button();
    down(inside);
    // Drops "enter" and "down", which came before disabling, so that the checks below see only
    // what a disabled button lets through.
    calls.clear();
    // Disabling in the middle of a press is the hard case: the pressed look is already on, and the
    // release must still take it off although no handler may run.
    btn->mouseEnabled(false);
    EXPECT_FALSE(btn->getComponent<engine::Image>()->raycastTarget);
    move(outside);
    move(inside);
    up(inside);
    // The message is built only when the check fails, and then calls has a first entry to print.
    EXPECT_TRUE(calls.empty()) << calls.front();
    EXPECT_EQ(btn->nowDisplayState, 0);
    EXPECT_FLOAT_EQ(scaleOf(btn), 1.0f);

    // The label still takes the pointer and hands it up: nothing runs.
    tap(inside);
    move(outside);
    EXPECT_TRUE(calls.empty());
    EXPECT_FLOAT_EQ(scaleOf(btn), 1.0f);
}

// The press itself takes one frame of 0.02 s, so 23 more frames make 24 × 0.02 = 0.48 s, just
// short of the limit. Six more give 30 × 0.02 = 0.6 s, just past it.
TEST_F(WidgetGeneralUITest, HoldingRunsTheLongPressOnceAtHalfASecond) {
    GeneralUIBtn* btn = button();
    int longPresses = 0;
    btn->bindonLongPress = [&](GeneralUIBtn*) { ++longPresses; };
    down(inside);
    EXPECT_TRUE(btn->longPress);
    eng().runFrames(23);  // 0.48 s since the press
    EXPECT_EQ(longPresses, 0);
    eng().runFrames(6);   // 0.6 s
    EXPECT_EQ(longPresses, 1);
    // The flag is set from the press until the long press has fired, then falls while the pointer
    // is still down.
    EXPECT_FALSE(btn->longPress);
    up(inside);
    // A further second, twice the limit, shows that neither the release nor the time after it
    // starts a second long press.
    eng().runFor(1.0);
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "up"), 1);
}

TEST_F(WidgetGeneralUITest, ReleasingBeforeHalfASecondCancelsTheLongPress) {
    GeneralUIBtn* btn = button();
    int longPresses = 0;
    btn->bindonLongPress = [&](GeneralUIBtn*) { ++longPresses; };
    down(inside);
    eng().runFrames(10);
    up(inside);
    // Runs well past the half second, so a timer that was still alive after the release would have
    // fired by now.
    eng().runFor(1.0);
    EXPECT_EQ(longPresses, 0);
    // The coroutine itself must have stopped; a count of zero alone would not show that.
    EXPECT_FALSE(btn->longPressIEnumerator.running());
}

// Leaving the button ends the press in three ways: the look returns to normal, the pending long
// press is cancelled, and the later release gives "up" but no "click".
TEST_F(WidgetGeneralUITest, DraggingOutAndReleasingDropsWithoutAClick) {
    GeneralUIBtn* btn = button();
    int longPresses = 0;
    btn->bindonLongPress = [&](GeneralUIBtn*) { ++longPresses; };
    down(inside);
    move(outside);
    EXPECT_FLOAT_EQ(scaleOf(btn), 1.0f) << "leaving restores the normal look";
    up(outside);
    eng().runFor(1.0);
    EXPECT_EQ(calls, (Events{"enter", "down", "exit", "drop", "up"}));
    EXPECT_EQ(longPresses, 0);
}

// There is no release here, yet "drop" is in the list: it comes from leaving while pressed. Coming
// back gives "enter" and "drag" rather than a second "down", and the pressed look returns.
TEST_F(WidgetGeneralUITest, DraggingBackInDragsAndShowsThePressedLookAgain) {
    GeneralUIBtn* btn = button();
    down(inside);
    move(outside);
    move(inside);
    EXPECT_FLOAT_EQ(scaleOf(btn), 0.9f);
    EXPECT_EQ(calls, (Events{"enter", "down", "exit", "drop", "enter", "drag"}));
}

TEST_F(WidgetGeneralUITest, PressedLooks) {
    // Mode 3 tints the image yellow; mode 2 tweens the display node over half a second.
    GeneralUIBtn* btn = button(3);
    down(inside);
    const engine::Color pressed = btn->getComponent<engine::Image>()->color;
    // The yellow is 235/255 for green and 4/255 for blue.
    EXPECT_FLOAT_EQ(pressed.g, 0.92156863f);
    EXPECT_FLOAT_EQ(pressed.b, 0.015686275f);
    up(inside);
    EXPECT_FLOAT_EQ(btn->getComponent<engine::Image>()->color.b, 1.0f);

    // The mode is changed only after the release, so the press in mode 3 has already restored its
    // colour and the next press starts from the normal look.
    btn->displayMode = 2;
    auto* shown = (*btn)["Text"];
    btn->displayObj = shown;
    down(inside);
    // In mode 2 the button's own scale stays at 1; only displayObj shrinks.
    EXPECT_FLOAT_EQ(btn->transform().localScale().x, 1.0f);
    // 0.6 s outlasts the half-second tween, so the end value is compared, with a small tolerance
    // for the interpolation.
    eng().runFor(0.6);
    EXPECT_NEAR(shown->transform().localScale().x, 0.9f, 1e-4f);
    up(inside);
    eng().runFor(0.6);
    EXPECT_NEAR(shown->transform().localScale().x, 1.0f, 1e-4f);
}

// rect() gives the object no image, unlike box(), so the button has to add a graphic itself or no
// ray could hit it. The empty mesh shows that this graphic draws nothing, while the tap shows that
// it still receives the pointer.
TEST_F(WidgetGeneralUITest, AButtonWithoutAGraphicGetsOneThatOnlyCatchesThePointer) {
    auto* o = rect("Bare", canvasObject, 0, 0, 100, 100);
    auto* btn = o->addComponent<GeneralUIBtn>();
    auto* g = o->getComponent<engine::Graphic>();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->generateMesh().empty());
    int clicks = 0;
    btn->bindonClick = [&](GeneralUIBtn*) { ++clicks; };
    tap({50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetGeneralUITest, EnablingAndDisablingRunTheirCallBacks) {
    GeneralUIBtn* btn = button();
    // Bound after the button was created and enabled, so the first entry is "disable" and not the
    // initial enabling.
    btn->bindonEnable = [this](GeneralUIBtn*) { calls.push_back("enable"); };
    btn->bindonDisable = [this](GeneralUIBtn*) { calls.push_back("disable"); };
    btn->active(false);
    btn->active(true);
    EXPECT_EQ(calls, (Events{"disable", "enable"}));
}

TEST_F(WidgetGeneralUITest, DisplayDotShowsTheDotChild) {
    GeneralUIBtn* btn = button();
    auto* dot = rect("rDot", &btn->sceneObject(), 0, 0, 10, 10);
    // Starts hidden, so the first check can pass only if displayDot found the child by its name
    // and switched it on.
    dot->setActive(false);
    btn->displayDot(true);
    EXPECT_TRUE(dot->activeSelf());
    btn->displayDot(false);
    EXPECT_FALSE(dot->activeSelf());
}

TEST_F(WidgetGeneralUITest, ATemplateButtonKeepsItsLookAndDisplayNode) {
    // The types must be registered before the template is loaded, because the JSON names its
    // components by string.
    registerClientFrameTypes();
    writeBuiltin("UIPrefab/Btn.json", R"({"rect": {"sizeDelta": [100, 100]},
        "components": [{"type": "Image"}, {"type": "GeneralUIBtn", "fields": {"displayMode": 2, "tagid": 7, "displayObj": {"ref": "Face"}}}],
        "children": [{"name": "Face", "rect": {}, "components": [{"type": "UINode"}]}]})");
    auto tpl = eng().builtin().loadTemplate("UIPrefab/Btn");
    ASSERT_TRUE(tpl);
    engine::SceneObject* o = tpl->instantiate(&canvasObject->transform());
    ASSERT_NE(o, nullptr);
    auto* btn = o->getComponent<GeneralUIBtn>();
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->displayMode, 2);
    EXPECT_EQ(btn->tagid, 7);
    // The template gives displayObj as a reference to a child by name. It has to end up pointing
    // at the node of the new instance.
    ASSERT_TRUE(btn->displayObj);
    EXPECT_EQ(btn->displayObj->name(), "Face");
}

// Icons: the answers are held back and given in the order each case names.
TEST_F(WidgetGeneralUITest, OnlyTheLastRequestedIconIsShownWhateverOrderTheAnswersCome) {
    struct Pending {
        std::string name;
        AppResources::IconCallBack arrived;
    };
    // Requests are stored instead of answered, so the test can call the callbacks later in either
    // order. The unload callback is ignored.
    std::vector<Pending> pending;
    GeneralUIIcon::iconSource = [&](const std::string& n, const AppResources::IconCallBack& cb,
                                    const AppResources::OverCallBack&) { pending.push_back({n, cb}); };
    auto texture = std::make_shared<engine::Texture>(4, 4);
    auto sprite = [&](const std::string& n) {
        auto s = engine::Sprite::whole(texture);
        // The sprites share one texture and differ only in name, which is how the checks below
        // tell them apart.
        s->name(n);
        return s;
    };
    // In {0, 1} the answers come in request order. In {1, 0} the answer for "first" arrives last
    // and must be dropped, or it would replace the newer icon.
    const std::vector<std::vector<int>> orders = {{0, 1}, {1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.front());
        pending.clear();
        auto* o = box("Icon" + std::to_string(order.front()), canvasObject, 0, 0, 50, 50);
        GeneralUIIcon* icon = o->addComponent<UINode>()->UIimg();
        ASSERT_NE(icon, nullptr);
        icon->seticon("first");
        icon->seticon("second");
        // The second request does not wait for or merge with the first: both reach the source, so
        // two answers are outstanding.
        ASSERT_EQ(pending.size(), 2u);
        for (int i : order) pending[i].arrived(sprite(pending[i].name), pending[i].name);
        ASSERT_NE(o->getComponent<engine::Image>()->sprite, nullptr);
        EXPECT_EQ(o->getComponent<engine::Image>()->sprite->name(), "second");
        EXPECT_EQ(icon->iconid, "second");
    }
}

TEST_F(WidgetGeneralUITest, AnEmptyIconNameLogsAndHidesTheIcon) {
    auto* o = box("Icon", canvasObject, 0, 0, 50, 50);
    GeneralUIIcon* icon = o->addComponent<UINode>()->UIimg();
    // An empty name hides the icon in two ways: the object is made inactive and the image's alpha
    // becomes 0.
    icon->seticon("");
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "检测到设置图片为Null"));
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->getComponent<engine::Image>()->color.a, 0.0f);
}

TEST_F(WidgetGeneralUITest, AnUnloadedIconClearsItselfAndAnObjectWithoutImageHasNoIcon) {
    // The source calls the unload callback at once, so the icon has to cope with the failure while
    // seticon is still running.
    GeneralUIIcon::iconSource = [](const std::string&, const AppResources::IconCallBack&,
                                   const AppResources::OverCallBack& unloaded) { unloaded(); };
    auto* o = box("Icon", canvasObject, 0, 0, 50, 50);
    o->addComponent<UINode>()->UIimg()->seticon("missing");
    EXPECT_FALSE(o->activeSelf());
    // rect() adds no image, and UIimg() then returns null instead of creating an icon.
    EXPECT_EQ(rect("Plain", canvasObject, 0, 0, 5, 5)->addComponent<UINode>()->UIimg(), nullptr);
}

// Slider: 0..10 whole numbers over a 1000 px track at the origin.
TEST_F(WidgetGeneralUITest, ASliderDragReportsOnlyChangedValues) {
    auto* o = box("Slider", canvasObject, 0, 0, 1000, 100);
    auto* s = o->addComponent<engine::Slider>();
    s->wholeNumbers(true);
    s->maxValue(10);
    GeneralUISlider* widget = o->addComponent<UINode>()->UISlider();
    ASSERT_NE(widget, nullptr);
    std::vector<int> reported;
    // Reports the value read at the time of the call, so a report before the slider was updated
    // would show up as a wrong number.
    widget->BinderOnDrag = [&](GeneralUISlider* w) { reported.push_back(w->intValue()); };
    // One whole step is 100 px. Four moves from x = 100 to 500 land on 200, 300, 400 and 500,
    // giving 2, 3, 4 and 5; the press at 100 adds no report.
    dragPointer({100, 50}, {500, 50}, 4);
    EXPECT_EQ(reported, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(widget->intValue(), 5);
    reported.clear();
    // 490 px is 4.9 and 520 px is 5.2. Both round to 5, the value already held, so nothing is
    // reported.
    dragPointer({490, 50}, {520, 50}, 3);  // stays on 5
    EXPECT_TRUE(reported.empty());
    EXPECT_FLOAT_EQ(widget->nowChangeValue, 5.0f);

    // Setting the value on the widget writes through to the engine slider.
    widget->intValue(7);
    EXPECT_FLOAT_EQ(s->value(), 7.0f);
    widget->maxIntValue(20);
    EXPECT_EQ(widget->maxIntValue(), 20);
}

TEST_F(WidgetGeneralUITest, WholeValuesRoundHalfwayToEven) {
    auto* o = box("Slider", canvasObject, 0, 0, 1000, 100);
    // Whole numbers are not switched on, so the slider keeps 2.5 as it is and the rounding seen
    // here is done by intValue().
    o->addComponent<engine::Slider>()->maxValue(10);
    GeneralUISlider* widget = GeneralUISlider::GetGeneralUISlider(o->addComponent<UINode>());
    // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. The other two cases round to
    // the nearest number.
    const std::pair<float, int> cases[] = {{2.5f, 2}, {3.5f, 4}, {2.4f, 2}, {2.6f, 3}};
    for (auto [v, expected] : cases) {
        widget->value(v);
        EXPECT_EQ(widget->intValue(), expected) << v;
    }
}

// The static getter refuses an object without a slider by returning null. A widget added directly
// does exist, but logs an error, ignores writes and reads 0.
TEST_F(WidgetGeneralUITest, ASliderWidgetWithoutASliderLogsAndReadsZero) {
    auto* o = box("NoSlider", canvasObject, 0, 0, 10, 10);
    EXPECT_EQ(GeneralUISlider::GetGeneralUISlider(o->addComponent<UINode>()), nullptr);
    auto* widget = o->addComponent<GeneralUISlider>();
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "UISlider绑定对象未包含组件Slider"));
    widget->value(3);
    EXPECT_EQ(widget->value(), 0.0f);
}

}  // namespace
