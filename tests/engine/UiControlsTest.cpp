// Buttons, toggles and toggle groups, sliders and fade groups, driven by real pointer
// sequences; a window template that wires them by name.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using engine::Button;
using engine::Selectable;
using engine::Slider;
using engine::Toggle;
using engine::ToggleGroup;

class UiControlsTest : public UiTest {
protected:
    // Gives a 100 × 100 clickable box whose clicks land in the fixture's events. The name is
    // captured by copy, as the listener outlives the argument.
    Button* button(const std::string& name, float x, float y) {
        auto* b = box(name, canvasObject, x, y, 100, 100)->addComponent<Button>();
        b->onClick.add([this, name] { events.push_back(name + ":onClick"); });
        return b;
    }
};

TEST_F(UiControlsTest, ButtonsClickOnlyWhileInteractable) {
    Button* b = button("Ok", 0, 0);
    tap({50, 50});
    EXPECT_EQ(events, (std::vector<std::string>{"Ok:onClick"}));
    b->interactable = false;
    tap({50, 50});
    // The button's own flag is restored first, so that the next tap can be refused by the group
    // alone.
    b->interactable = true;
    auto* group = b->addComponent<engine::CanvasGroup>();
    group->interactable = false;
    tap({50, 50});
    EXPECT_EQ(events.size(), 1u) << "not interactable: no click";
    group->interactable = true;
    group->ignoreParentGroups = true;
    // The canvas group now forbids interaction, but the button's own group stops the walk up to
    // it, so this tap counts as the second click.
    canvasObject->addComponent<engine::CanvasGroup>()->interactable = false;
    tap({50, 50});
    EXPECT_EQ(events.size(), 2u) << "a group that ignores its parents starts afresh";
}

TEST_F(UiControlsTest, SelectionStateFollowsThePointerAndTintsTheGraphic) {
    Button* b = button("Ok", 0, 0);
    auto* image = b->getComponent<engine::Image>();
    move({500, 500});
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Normal);
    move({50, 50});
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Highlighted);
    EXPECT_EQ(image->tint, b->highlightedColor);
    down({50, 50});
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Pressed);
    EXPECT_EQ(image->tint, b->pressedColor);
    move({300, 300});
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Normal) << "dragged off while held";
    up({300, 300});
    b->interactable = false;
    // interactable is a plain field, so the new state and tint are read after a frame has passed.
    eng().runFrame();
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Disabled);
    EXPECT_EQ(image->tint, b->disabledColor);
}

TEST_F(UiControlsTest, TogglesFlipAndReportTheirValue) {
    auto* o = box("Check", canvasObject, 0, 0, 100, 100);
    auto* t = o->addComponent<Toggle>();
    auto* mark = box("Mark", o, 10, 10, 80, 80)->getComponent<engine::Image>();
    // The toggle shows its value through this image's tint alpha, 1 when on and 0 when off, even
    // when the value is set without notice.
    t->graphic = mark;
    std::vector<bool> values;
    t->onValueChanged.add([&](bool v) { values.push_back(v); });
    tap({50, 50});  // on the mark: the click goes up to the toggle
    // (5, 5) is beside the mark, which starts at 10, so the toggle's own image takes this click
    // and the toggle goes off again.
    tap({5, 5});
    // Already off, so this reports nothing; the next call is silent, which leaves just the two
    // taps in values.
    t->isOn(false);
    t->setIsOnWithoutNotify(true);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(mark->tint.a, 1.0f);
    t->setIsOnWithoutNotify(false);
    EXPECT_EQ(mark->tint.a, 0.0f);
}

TEST_F(UiControlsTest, AToggleGroupKeepsOneOn) {
    struct Case {
        bool allowSwitchOff;
        std::vector<int> taps;  // toggle indices clicked in turn
        std::vector<bool> on;   // afterwards
    };
    // Toggle 0 is on before the taps of each case. With switching off allowed, taps 1, 2, 2 pass
    // the on state to 1, then to 2, then turn 2 off and leave none on.
    const Case cases[] = {
        {false, {}, {true, false, false}},             // enabling the group turns the first on
        {false, {1}, {false, true, false}},
        {false, {1, 1}, {false, true, false}},          // the last one on cannot be switched off
        {false, {2, 0}, {true, false, false}},
        {true, {0}, {false, false, false}},
        {true, {1, 2, 2}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "allowSwitchOff " << c.allowSwitchOff << ", " << c.taps.size() << " taps");
        auto* holder = rect("Holder", canvasObject, 0, 0, 1080, 200);
        // Built while inactive, so the group comes alive with its setting and its three members in
        // place.
        holder->setActive(false);
        auto* group = holder->addComponent<ToggleGroup>();
        group->allowSwitchOff = c.allowSwitchOff;
        std::vector<Toggle*> toggles;
        for (int i = 0; i < 3; ++i) {
            auto* t = box("T" + std::to_string(i), holder, 200.0f * i, 0, 100, 100)->addComponent<Toggle>();
            t->group(group);
            toggles.push_back(t);
        }
        // The group is not relied on to turn a toggle on when it may have none on, so the start
        // state is set by hand.
        if (c.allowSwitchOff) toggles[0]->isOn(true);
        holder->setActive(true);
        eng().runFrame();
        for (int i : c.taps) tap({200.0f * i + 50, 50});
        for (int i = 0; i < 3; ++i) EXPECT_EQ(toggles[i]->isOn(), c.on[i]) << "toggle " << i;
        EXPECT_LE(group->activeToggles().size(), 1u);
        // The next case puts its toggles in the same place, so the old ones are destroyed and a
        // frame is run before it starts.
        engine::destroy(holder);
        eng().runFrame();
    }
}

TEST_F(UiControlsTest, SetAllTogglesOffReportsEachChange) {
    auto* group = canvasObject->addComponent<ToggleGroup>();
    auto* a = box("A", canvasObject, 0, 0, 100, 100)->addComponent<Toggle>();
    auto* b = box("B", canvasObject, 200, 0, 100, 100)->addComponent<Toggle>();
    a->group(group);
    b->group(group);
    b->isOn(true);
    int offs = 0;
    // Listening starts after B is on, so changes made during set-up are not counted. A is off by
    // then and has nothing to report, which leaves B's single report.
    a->onValueChanged.add([&](bool v) { offs += v ? 0 : 1; });
    b->onValueChanged.add([&](bool v) { offs += v ? 0 : 1; });
    group->setAllTogglesOff();
    EXPECT_FALSE(group->anyTogglesOn());
    EXPECT_EQ(offs, 1);
    // The call turns off even the last toggle of a group that does not allow switching off, and it
    // leaves that setting as it was.
    EXPECT_FALSE(group->allowSwitchOff);
}

// The track runs from x 100 to 500 and y 100 to 140 at scale 1, so from left to right the share of
// the range at a pixel is (x - 100) / 400.
class UiSliderTest : public UiControlsTest {
protected:
    void SetUp() override {
        UiControlsTest::SetUp();
        auto* o = box("Slider", canvasObject, 100, 100, 400, 40);
        slider = o->addComponent<Slider>();
        auto* area = rect("Fill Area", o, 0, 0, 400, 40);
        auto* fill = box("Fill", area, 0, 0, 0, 0);
        auto* handleArea = rect("Handle Area", o, 0, 0, 400, 40);
        auto* handle = box("Handle", handleArea, 0, 0, 20, 40);
        // box() leaves the pivot in the bottom-left corner; centred, the middle of the handle
        // marks the value. The slider drives the handle's anchors, so the size means 20 units
        // wider than they span and no taller.
        handle->rectTransform()->pivot = {0.5f, 0.5f};
        handle->rectTransform()->sizeDelta = {20, 0};
        slider->fillRect = fill->rectTransform();
        slider->handleRect = handle->rectTransform();
        slider->onValueChanged.add([this](float v) { values.push_back(v); });
    }
    Slider* slider = nullptr;
    std::vector<float> values;
};

TEST_F(UiSliderTest, PressingTheTrackSetsTheValueUnderThePointer) {
    struct Case {
        float min, max;
        bool whole;
        Slider::Direction dir;
        float x;
        float expect;
    };
    // The value follows from the share of the track: x 400 is 300 / 400 = 0.75, so 10 + 0.75 × 10
    // = 17.5; x 200 is 0.25, or 0.75 counted from the right. x 50 is outside both the track and
    // the handle, so the value stays at the minimum.
    const Case cases[] = {
        {0, 1, false, Slider::Direction::LeftToRight, 200, 0.25f},
        {0, 1, false, Slider::Direction::LeftToRight, 50, 0.0f},  // left of the track
        {0, 1, false, Slider::Direction::RightToLeft, 200, 0.75f},
        {10, 20, false, Slider::Direction::LeftToRight, 400, 17.5f},
        {0, 10, true, Slider::Direction::LeftToRight, 290, 5.0f},  // 4.75 rounds to 5
        {0, 10, true, Slider::Direction::LeftToRight, 495, 10.0f},  // 9.875
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.x);
        // The maximum goes first: from 0..1 to 10..20 the range passes through 0..20, whereas the
        // minimum first would give 10..1.
        slider->maxValue(c.max);
        slider->minValue(c.min);
        slider->wholeNumbers(c.whole);
        slider->direction(c.dir);
        slider->setValueWithoutNotify(c.min);
        // Reports that the settings above may have caused are dropped, so values holds just what
        // the tap reports.
        values.clear();
        tap({c.x, 120});
        EXPECT_FLOAT_EQ(slider->value(), c.expect);
        if (c.expect != c.min) {
            EXPECT_EQ(values, (std::vector<float>{c.expect}));
        } else {
            EXPECT_TRUE(values.empty()) << "no change, no report";
        }
    }
}

TEST_F(UiSliderTest, DraggingTheHandleMovesTheValueAndTheVisuals) {
    slider->value(0.5f);  // the handle's centre at x 300
    values.clear();
    // The handle spans x 290 to 310. The 5 pixels between grab point and centre are kept through
    // the drag, so ending at 405 puts the centre at 400, and (400 - 100) / 400 = 0.75.
    down({305, 120});      // grabbed 5 px right of its centre
    EXPECT_FLOAT_EQ(slider->value(), 0.5f) << "pressing the handle does not jump";
    move({308, 120});      // drags at once: no threshold
    move({405, 120});
    up({405, 120});
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5f);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 0.75f, 1e-5f);
    EXPECT_NEAR(slider->fillRect->anchorMax.x, 0.75f, 1e-5f);
    EXPECT_NEAR(slider->handleRect->anchorMin.x, 0.75f, 1e-5f);
    // NaN is refused with an error in the log, and the former value stays.
    slider->value(NAN);
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5f);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Slider Slider: the value is not a number"));
    slider->interactable = false;
    // If it were taken, this tap on the track would give (150 - 100) / 400 = 0.125.
    tap({150, 120});
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5f);
}

TEST_F(UiControlsTest, AWindowTemplateWiresControlsByName) {
    // References name their target by path from the window, as in Volume/Handle. The template is
    // written among the built-in resources and loaded below by its path without the extension.
    writeBuiltin("UIPrefab/Settings.json", R"({
      "name": "Settings", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "components": [{"type": "CanvasGroup", "fields": {"alpha": 0.5}}, {"type": "ToggleGroup"}],
      "children": [
        {"name": "Volume", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 40]},
         "components": [{"type": "Image", "fields": {"color": "#FF000080", "type": 1, "fillAmount": 0.5}},
                        {"type": "Slider", "fields": {"minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 3.4,
                                                      "handleRect": {"ref": "Volume/Handle"}}}],
         "children": [{"name": "Handle", "rect": {"sizeDelta": [20, 40]}}]},
        {"name": "Music", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 100],
                                   "sizeDelta": [100, 100]},
         "components": [{"type": "Image"}, {"type": "Toggle", "fields": {"group": {"ref": ""}, "isOn": true}}]},
        {"name": "Ok", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 300],
                                "sizeDelta": [100, 100]},
         "components": [{"type": "Image", "fields": {"raycastTarget": true}}, {"type": "Button", "fields": {"interactable": false}}]}
      ]})");
    auto tpl = eng().builtin().loadTemplate("UIPrefab/Settings");
    ASSERT_TRUE(tpl);
    engine::SceneObject* w = tpl->instantiate(&canvasObject->transform());
    ASSERT_TRUE(w);
    auto* s = w->transform().find("Volume")->sceneObject().getComponent<Slider>();
    ASSERT_TRUE(s);
    // 3.4 is rounded to 3 by wholeNumbers, which puts the handle at 3 / 10 = 0.3 of the track.
    EXPECT_FLOAT_EQ(s->value(), 3.0f);
    EXPECT_FLOAT_EQ(s->handleRect->anchorMin.x, 0.3f);
    auto* image = s->getComponent<engine::Image>();
    EXPECT_EQ(image->type, engine::Image::Type::Filled);
    EXPECT_NEAR(image->color.a, 128 / 255.0f, 1e-6f);
    auto* music = w->transform().find("Music")->sceneObject().getComponent<Toggle>();
    EXPECT_TRUE(music->isOn());
    EXPECT_EQ(music->group(), w->getComponent<ToggleGroup>());
    EXPECT_FALSE(w->transform().find("Ok")->sceneObject().getComponent<Button>()->interactable);
    EXPECT_FLOAT_EQ(engine::CanvasGroup::effectiveAlpha(music->sceneObject()), 0.5f);
    // Music covers y 100 to 200, clear of Volume below it and Ok above it.
    tap({50, 150});
    EXPECT_TRUE(music->isOn()) << "the only toggle of its group stays on";
}

}  // namespace
}  // namespace enginetest
