#pragma once
// UI tests: an engine with a root canvas covering the default 1080 × 1920 screen, helpers to
// place rectangles in screen pixels, drive the primary pointer and touches through input,
// and a component that records every pointer event it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerHandlers.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {

// Records "Object:event" for the pointer events on its object.
class EventRecorder : public engine::Component,
                      public engine::PointerEnterHandler,
                      public engine::PointerExitHandler,
                      public engine::PointerDownHandler,
                      public engine::PointerUpHandler,
                      public engine::PointerClickHandler {
public:
    std::vector<std::string>* log = nullptr;
    void note(const char* what) {
        if (log) log->push_back(name() + ":" + what);
    }
    void onPointerEnter(engine::PointerEventData&) override { note("enter"); }
    void onPointerExit(engine::PointerEventData&) override { note("exit"); }
    void onPointerDown(engine::PointerEventData&) override { note("down"); }
    void onPointerUp(engine::PointerEventData&) override { note("up"); }
    void onPointerClick(engine::PointerEventData&) override { note("click"); }
};

// The same, and the drag and drop events.
class DragRecorder : public EventRecorder,
                     public engine::InitializePotentialDragHandler,
                     public engine::BeginDragHandler,
                     public engine::DragHandler,
                     public engine::EndDragHandler,
                     public engine::DropHandler {
public:
    void onInitializePotentialDrag(engine::PointerEventData&) override { note("initDrag"); }
    void onBeginDrag(engine::PointerEventData&) override { note("beginDrag"); }
    void onDrag(engine::PointerEventData&) override { note("drag"); }
    void onEndDrag(engine::PointerEventData&) override { note("endDrag"); }
    void onDrop(engine::PointerEventData&) override { note("drop"); }
};

// Only clicks.
class ClickCounter : public engine::Component, public engine::PointerClickHandler {
public:
    int clicks = 0;
    int lastClickCount = 0;
    void onPointerClick(engine::PointerEventData& e) override {
        ++clicks;
        lastClickCount = e.clickCount;
    }
};

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        canvasObject = engine::SceneObject::createUI("Canvas");
        canvas = canvasObject->addComponent<engine::Canvas>();
    }

    // A child rectangle at (x, y) of size (w, h) measured from its parent's bottom-left corner.
    static engine::SceneObject* rect(const std::string& name, engine::SceneObject* parent, float x, float y, float w,
                                     float h) {
        auto* o = engine::SceneObject::createUI(name, &parent->transform());
        auto* r = o->rectTransform();
        r->anchorMin = r->anchorMax = {0, 0};
        r->pivot = {0, 0};
        r->anchoredPosition = {x, y};
        r->sizeDelta = {w, h};
        return o;
    }
    // The same with an image on it (a raycast target).
    static engine::SceneObject* box(const std::string& name, engine::SceneObject* parent, float x, float y, float w,
                                    float h) {
        auto* o = rect(name, parent, x, y, w, h);
        o->addComponent<engine::Image>();
        return o;
    }
    template <class R = EventRecorder>
    R* record(engine::SceneObject* o) {
        auto* r = o->addComponent<R>();
        r->log = &events;
        return r;
    }

    // The primary pointer, one frame per step.
    void down(glm::vec2 p) {
        eng().input().injectPointer(engine::PointerAction::Down, p);
        eng().runFrame();
    }
    void move(glm::vec2 p) {
        eng().input().injectPointer(engine::PointerAction::Move, p);
        eng().runFrame();
    }
    void up(glm::vec2 p) {
        eng().input().injectPointer(engine::PointerAction::Up, p);
        eng().runFrame();
    }
    void tap(glm::vec2 p) {
        down(p);
        up(p);
    }
    // Press at `from`, move in `steps` even steps to `to`, release there.
    void dragPointer(glm::vec2 from, glm::vec2 to, int steps = 4) {
        down(from);
        for (int i = 1; i <= steps; ++i) move(from + (to - from) * (static_cast<float>(i) / steps));
        up(to);
    }
    void touch(int finger, engine::TouchPhase phase, glm::vec2 p) {
        eng().input().injectTouch(finger, phase, p);
    }

    engine::SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    std::vector<std::string> events;
};

}  // namespace enginetest
