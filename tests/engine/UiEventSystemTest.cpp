// The event system: real pointer and touch sequences through input and the frame loop.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/scene/Camera.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/CanvasGroup.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using Events = std::vector<std::string>;
using engine::TouchPhase;

// Most tests compare the whole event list, which the recorders of several objects share, so an
// extra or misplaced event fails just as a missing one does.
class UiEventSystemTest : public UiTest {};

TEST_F(UiEventSystemTest, ATapEntersPressesReleasesAndClicks) {
    record(box("A", canvasObject, 100, 100, 200, 200));
    tap({150, 150});
    EXPECT_EQ(events, (Events{"A:enter", "A:down", "A:up", "A:click"}));
    events.clear();
    move({500, 500});
    EXPECT_EQ(events, (Events{"A:exit"})) << "the primary pointer hovers";
}

TEST_F(UiEventSystemTest, AClickNeedsTheReleaseOnThePressedObjectWithinTheThreshold) {
    struct Case {
        glm::vec2 release;
        bool clicks;
    };
    // The press is at (150, 150), and a release less than 10 pixels away clicks: (155, 155) is
    // about 7.1 away and (159, 150) is 9, while (160, 150) is exactly 10 and fails though still on
    // A. (450, 150) is on B, which was not pressed.
    const Case cases[] = {
        {{150, 150}, true}, {{155, 155}, true}, {{159, 150}, true}, {{160, 150}, false}, {{150, 137}, false}, {{450, 150}, false},
    };
    auto* a = box("A", canvasObject, 100, 100, 200, 200)->addComponent<ClickCounter>();
    auto* b = box("B", canvasObject, 400, 100, 200, 200)->addComponent<ClickCounter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.release.x << "," << c.release.y);
        a->clicks = b->clicks = 0;
        dragPointer({150, 150}, c.release, 2);
        EXPECT_EQ(a->clicks, c.clicks ? 1 : 0);
        EXPECT_EQ(b->clicks, 0);
    }
}

TEST_F(UiEventSystemTest, TheTopmostGraphicTakesThePointer) {
    auto* under = box("Under", canvasObject, 0, 0, 500, 500);
    auto* over = box("Over", canvasObject, 0, 0, 500, 500);
    auto* hole = box("Hole", canvasObject, 0, 0, 500, 500);
    // Hole is the topmost of the three but takes no pointer, which leaves Over and then Under as
    // the two hits.
    hole->getComponent<engine::Image>()->raycastTarget = false;
    auto& es = eng().eventSystem();
    EXPECT_EQ(es.raycast({10, 10}).sceneObject.get(), over) << "later siblings are on top; non-targets let it through";
    EXPECT_EQ(es.raycastAll({10, 10}).size(), 2u);
    over->addComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(es.raycast({10, 10}).sceneObject.get(), under);
    under->setActive(false);
    // Under is inactive, Over's group lets the pointer through, and the canvas object has no image
    // to be hit.
    EXPECT_FALSE(es.raycast({10, 10}).isValid());
    under->setActive(true);

    // A canvas of a higher sorting order is on top, wherever it is in the hierarchy.
    auto* front = engine::SceneObject::createUI("Front");
    front->addComponent<engine::Canvas>()->sortingOrder = 1;
    auto* high = box("High", front, 0, 0, 100, 100);
    // As first sibling Front comes earliest in the scene, so its sorting order alone can put it on
    // top.
    front->transform().setAsFirstSibling();
    EXPECT_EQ(es.raycast({10, 10}).sceneObject.get(), high);
    EXPECT_EQ(es.raycast({10, 10}).sortingOrder, 1);
    front->getComponent<engine::Canvas>()->enabled(false);
    EXPECT_EQ(es.raycast({10, 10}).sceneObject.get(), under);
}

TEST_F(UiEventSystemTest, EventsGoUpToTheNearestHandler) {
    auto* panel = box("Panel", canvasObject, 0, 0, 600, 600);
    record(panel);
    // Row has no image and Label no handler: the tap hits Label and climbs past Row to Panel.
    auto* row = rect("Row", panel, 0, 0, 600, 300);
    auto* label = box("Label", row, 10, 10, 100, 50);
    tap({20, 20});
    // Enter goes to every object entered; down, up and click to the nearest handler.
    EXPECT_EQ(events, (Events{"Panel:enter", "Panel:down", "Panel:up", "Panel:click"}));
    const auto* data = eng().eventSystem().pointerData(engine::PointerEventData::kPrimaryPointerId);
    ASSERT_NE(data, nullptr);
    // The raycast result keeps the object that was hit, not the one that handled the event.
    EXPECT_EQ(data->pointerCurrentRaycast.sceneObject.get(), label);
    EXPECT_EQ(data->pressPosition, glm::vec2(20, 20));
    EXPECT_TRUE(eng().eventSystem().isPointerOverUI());
}

TEST_F(UiEventSystemTest, MovingBetweenObjectsExitsAndEntersUpToTheCommonAncestor) {
    auto* panel = box("Panel", canvasObject, 0, 0, 600, 600);
    auto* a = box("A", panel, 0, 0, 100, 100);
    auto* b = box("B", panel, 200, 0, 100, 100);
    for (auto* o : {panel, a, b}) record(o);
    // The four moves lead into A, into B, onto bare Panel and off it. Panel is entered along with
    // A and left at the last move, since it or a child of it is under the pointer until then.
    move({50, 50});
    move({250, 50});
    move({400, 400});
    move({900, 900});
    EXPECT_EQ(events, (Events{"A:enter", "Panel:enter", "A:exit", "B:enter", "B:exit", "Panel:exit"}));
}

TEST_F(UiEventSystemTest, DraggingBeginsAfterTheThresholdAndDropsOnTheTarget) {
    auto* source = box("Source", canvasObject, 0, 0, 100, 100);
    auto* target = box("Target", canvasObject, 300, 0, 100, 100);
    record<DragRecorder>(source);
    record<DragRecorder>(target);
    down({50, 50});
    move({55, 50});  // under the threshold: no drag yet
    // This is 300 pixels from the press, so the drag begins. Within this one frame the pointer
    // first leaves Source and enters Target, then beginDrag and the first drag go to Source.
    move({350, 50});
    up({350, 50});
    // The drop reaches Target after Source's up and before its endDrag. Past the threshold the
    // release brings no click.
    EXPECT_EQ(events, (Events{"Source:enter", "Source:down", "Source:initDrag", "Source:exit", "Target:enter",
                              "Source:beginDrag", "Source:drag", "Source:up", "Target:drop", "Source:endDrag"}));
}

// Handles drags but not presses, like a scroll view under buttons.
class DragOnly : public engine::Component, public engine::BeginDragHandler, public engine::DragHandler, public engine::EndDragHandler {
public:
    // Has to be set before the first drag, as the handlers below use it unchecked.
    std::vector<std::string>* log = nullptr;
    void onBeginDrag(engine::PointerEventData&) override { log->push_back("List:beginDrag"); }
    void onDrag(engine::PointerEventData&) override { log->push_back("List:drag"); }
    void onEndDrag(engine::PointerEventData&) override { log->push_back("List:endDrag"); }
};

TEST_F(UiEventSystemTest, ADragTakenByAParentReleasesThePressedChild) {
    auto* list = box("List", canvasObject, 0, 0, 500, 500);
    list->addComponent<DragOnly>()->log = &events;
    auto* item = box("Item", list, 0, 0, 500, 100);
    auto* clicks = item->addComponent<ClickCounter>();
    record(item);
    // Moves to (50, 70) and then (50, 90). The first is already 20 pixels, so List starts to drag
    // and Item gets its up at once; the release is still over Item but brings it neither a second
    // up nor a click.
    dragPointer({50, 50}, {50, 90}, 2);
    EXPECT_EQ(events, (Events{"Item:enter", "Item:down", "List:beginDrag", "Item:up", "List:drag", "List:drag", "List:endDrag"}));
    EXPECT_EQ(clicks->clicks, 0);
}

TEST_F(UiEventSystemTest, TouchesAreIndependentPointersThatExitOnRelease) {
    auto* a = box("A", canvasObject, 0, 0, 100, 100);
    auto* b = box("B", canvasObject, 200, 0, 100, 100);
    record(a);
    record(b);
    // touch() runs no frame, so both fingers go down within the same one.
    touch(0, TouchPhase::Began, {50, 50});
    touch(1, TouchPhase::Began, {250, 50});
    eng().runFrame();
    touch(1, TouchPhase::Ended, {250, 50});
    eng().runFrame();
    // Finger 0 carries on after finger 1 has gone, and its 2 pixels stay under the drag threshold,
    // so its release still clicks.
    touch(0, TouchPhase::Moved, {52, 50});
    eng().runFrame();
    touch(0, TouchPhase::Ended, {52, 50});
    eng().runFrame();
    EXPECT_EQ(events, (Events{"A:enter", "A:down", "B:enter", "B:down", "B:up", "B:click", "B:exit", "A:up", "A:click",
                              "A:exit"}));
    EXPECT_EQ(eng().eventSystem().pointerData(0), nullptr) << "a released finger is forgotten";

    events.clear();
    touch(3, TouchPhase::Began, {50, 50});
    eng().runFrame();
    touch(3, TouchPhase::Canceled, {50, 50});
    eng().runFrame();
    EXPECT_EQ(events, (Events{"A:enter", "A:down", "A:up", "A:exit"})) << "a canceled touch does not click";
}

TEST_F(UiEventSystemTest, QuickPressesOnTheSameObjectCountAsMultiClicks) {
    auto* counter = box("A", canvasObject, 0, 0, 100, 100)->addComponent<ClickCounter>();
    tap({50, 50});
    EXPECT_EQ(counter->lastClickCount, 1);
    tap({50, 50});
    EXPECT_EQ(counter->lastClickCount, 2);
    // Half a second is past the limit for a repeated click, so the count starts again at 1.
    eng().runFor(0.5);
    tap({50, 50});
    EXPECT_EQ(counter->lastClickCount, 1);
}

TEST_F(UiEventSystemTest, CollidersTakeThePointerWhereNoGraphicIs) {
    auto* cam = engine::SceneObject::create("Camera");
    cam->tag("MainCamera");
    cam->addComponent<engine::Camera>();
    auto* model = engine::SceneObject::create("Model");
    model->transform().localPosition({0, 0, 10});
    model->transform().localScale({2, 2, 2});
    auto* collider = model->addComponent<engine::BoxCollider>();
    record(model);
    const glm::vec2 centre(540, 960);
    auto hit = eng().eventSystem().raycast(centre);
    ASSERT_TRUE(hit.isValid());
    EXPECT_EQ(hit.collider.get(), collider);
    // The unit box scaled by 2 around z 10 has its near face at 9; from a near plane at 0.3 that
    // is 8.7.
    EXPECT_NEAR(hit.distance, 8.7f, 1e-3f) << "from the near plane to the scaled box's near face";
    EXPECT_NEAR(hit.worldPosition.z, 9.0f, 1e-3f);
    tap(centre);
    EXPECT_EQ(events, (Events{"Model:enter", "Model:down", "Model:up", "Model:click"}));
    EXPECT_FALSE(eng().eventSystem().isPointerOverUI());

    events.clear();
    tap({20, 20});
    EXPECT_EQ(events, (Events{"Model:exit"})) << "beside the box";
    events.clear();
    box("Cover", canvasObject, 500, 900, 100, 100);
    tap(centre);
    EXPECT_TRUE(events.empty()) << "a graphic over the model takes the pointer";
    const engine::Ray ray = cam->getComponent<engine::Camera>()->screenPointToRay(centre);
    // raycastAll looks at colliders directly, so Cover does not matter here; the near face is 8.7
    // away, within 100 but beyond 8.
    EXPECT_TRUE(engine::BoxCollider::raycastAll(ray, 100));
    EXPECT_FALSE(engine::BoxCollider::raycastAll(ray, 8)) << "beyond the distance";
    collider->enabled(false);
    EXPECT_FALSE(engine::BoxCollider::raycastAll(ray, 100));
}

class Thrower : public engine::Component, public engine::PointerClickHandler {
public:
    void onPointerClick(engine::PointerEventData&) override { throw std::runtime_error("boom"); }
};

class SelfDestroyer : public engine::Component, public engine::PointerDownHandler {
public:
    void onPointerDown(engine::PointerEventData&) override { engine::destroy(&sceneObject()); }
};

TEST_F(UiEventSystemTest, HandlersThatThrowOrDestroyTheirObjectHarmNothing) {
    auto* a = box("A", canvasObject, 0, 0, 100, 100);
    // Thrower is added before the counter, so the count shows that handling goes on after the
    // exception.
    a->addComponent<Thrower>();
    auto* counter = a->addComponent<ClickCounter>();
    tap({50, 50});
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "UI event handler on A failed: boom"));
    EXPECT_EQ(counter->clicks, 1) << "the other handlers still run";

    auto* b = box("B", canvasObject, 200, 0, 100, 100);
    b->addComponent<SelfDestroyer>();
    record(b);
    // B's enter comes before the press. The press destroys B, so its recorder gets no down, and
    // the moves and the release that follow add nothing either.
    dragPointer({250, 50}, {290, 50}, 2);
    // The extra frames give a late event the chance to show up in the list.
    eng().runFrames(2);
    EXPECT_EQ(events, (Events{"B:enter"}));
}

}  // namespace
}  // namespace enginetest
