// Touch manipulation: one finger turns a model about the dominant axis of the drag, two
// fingers scale it within bounds, an untouched model glides back from 3 s on; the drag turn of
// an object inside a template and its way back.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/BoxCollider.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/tracker/DisplayObjectRotate.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;
using Com::Ostrel::OstrelClientFrame::GameNode;
using engine::TouchPhase;

namespace {

bool near(const glm::quat& a, const glm::quat& b) { return std::abs(glm::dot(a, b)) > 1.0f - 1e-5f; }
bool near(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }

class TouchModelTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
    }
    OperationalARModel* model(glm::vec3 scale = glm::vec3(1.0f)) {
        auto* m = GameNode::CreateGameNode<OperationalARModel>("Model");
        m->transform().localScale(scale);
        eng().runFrame();  // its first frame: the pose to return to
        return m;
    }
    void touch(int finger, TouchPhase phase, glm::vec2 at) { eng().input().injectTouch(finger, phase, at); }
    // One finger down, one move by `d`, and up again (a frame each).
    void drag(glm::vec2 d) {
        touch(0, TouchPhase::Began, {500, 500});
        eng().runFrame();
        touch(0, TouchPhase::Moved, glm::vec2(500, 500) + d);
        eng().runFrame();
        touch(0, TouchPhase::Ended, glm::vec2(500, 500) + d);
        eng().runFrame();
    }
};

TEST_F(TouchModelTest, OneFingerTurnsAboutTheDominantAxisOnly) {
    struct Case {
        glm::vec2 delta;
        glm::vec3 euler;  // the turn expected, degrees
    };
    const Case cases[] = {
        {{10, 2}, {0, -4, 0}},    // mostly horizontal: about the vertical axis, against dx
        {{-5, 1}, {0, 2, 0}},
        {{2, 10}, {4, 0, 0}},     // mostly vertical: about the right axis, with dy
        {{6, 6}, {0, 0, 0}},      // |dx| = |dy| turns nothing
        {{-6, 6}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto* m = model();
        drag(c.delta);
        EXPECT_TRUE(near(m->transform().rotation(), engine::eulerToQuat(c.euler)))
            << "drag " << c.delta.x << "," << c.delta.y;
        engine::destroy(&m->sceneObject());
    }

    // Own axes instead of the world's: a model lying on its side turns about its own up axis.
    auto* m = model();
    m->transform().rotation(engine::eulerToQuat({0, 0, 90}));
    m->isOpenRotateWorldY = false;
    drag({10, 0});
    EXPECT_TRUE(near(m->transform().rotation(), engine::eulerToQuat({0, 0, 90}) * engine::eulerToQuat({0, -4, 0})));

    // Switched off, and two fingers never turn.
    m->isOpenRotate = false;
    const glm::quat before = m->transform().rotation();
    drag({10, 0});
    m->isOpenRotate = true;
    touch(0, TouchPhase::Began, {100, 100});
    touch(1, TouchPhase::Began, {300, 100});
    eng().runFrame();
    touch(0, TouchPhase::Moved, {150, 100});
    eng().runFrame();
    EXPECT_TRUE(near(m->transform().rotation(), before));
}

TEST_F(TouchModelTest, APinchAddsToEveryAxisWithinBoundsOfTheStartScale) {
    auto* m = model({1, 2, 1});
    touch(0, TouchPhase::Began, {400, 500});
    touch(1, TouchPhase::Began, {500, 500});
    eng().runFrame();  // the second finger began: the touches are stored
    touch(1, TouchPhase::Moved, {540, 500});
    eng().runFrame();  // 40 px wider: +0.2 on each axis, not times a factor
    EXPECT_TRUE(near(m->transform().localScale(), {1.2f, 2.2f, 1.2f}));

    touch(1, TouchPhase::Moved, {680, 500});
    eng().runFrame();  // +0.7 would give 1.9 > 1.8 times the start: kept as it was
    EXPECT_TRUE(near(m->transform().localScale(), {1.2f, 2.2f, 1.2f}));
    touch(1, TouchPhase::Moved, {780, 500});
    eng().runFrame();  // measured from the last positions, not the kept scale's: +0.5
    EXPECT_TRUE(near(m->transform().localScale(), {1.7f, 2.7f, 1.7f}));

    touch(1, TouchPhase::Moved, {600, 500});
    eng().runFrame();  // -0.9
    EXPECT_TRUE(near(m->transform().localScale(), {0.8f, 1.8f, 0.8f}));
    touch(1, TouchPhase::Moved, {560, 500});
    eng().runFrame();  // -0.2 would give 0.6 < 0.7: kept
    EXPECT_TRUE(near(m->transform().localScale(), {0.8f, 1.8f, 0.8f}));

    m->isOpenScale = false;
    touch(1, TouchPhase::Moved, {700, 500});
    eng().runFrame();
    EXPECT_TRUE(near(m->transform().localScale(), {0.8f, 1.8f, 0.8f}));
}

TEST_F(TouchModelTest, FingersAlreadyDownAtTheFirstFrameStartThePinchWithoutAJump) {
    touch(0, TouchPhase::Began, {500, 500});
    touch(1, TouchPhase::Began, {540, 500});
    eng().runFrame();
    auto* m = model();  // both fingers were down before it started: its first frame stores them
    EXPECT_TRUE(near(m->transform().localScale(), glm::vec3(1.0f)));
    touch(1, TouchPhase::Moved, {560, 500});
    eng().runFrame();
    EXPECT_TRUE(near(m->transform().localScale(), glm::vec3(1.1f)));
}

TEST_F(TouchModelTest, AnUntouchedModelGlidesBackFromThreeSecondsOn) {
    auto* m = model();
    m->transform().localScale(glm::vec3(1.5f));
    drag({50, 0});  // a 20 degree turn
    const glm::quat turned = m->transform().rotation();
    eng().runFor(2.5);
    EXPECT_TRUE(near(m->transform().rotation(), turned)) << "it stays within the first 3 s";
    EXPECT_TRUE(near(m->transform().localScale(), glm::vec3(1.5f)));

    // From 3 s on each untouched frame moves lerpSpeed · dt of the way (0.04 at 50 fps).
    eng().runFor(0.5);
    const float angleBefore = glm::angle(m->transform().rotation());
    const glm::vec3 scaleBefore = m->transform().localScale();
    eng().runFrame();
    EXPECT_NEAR(glm::angle(m->transform().rotation()), angleBefore * 0.96f, 1e-3f);
    EXPECT_TRUE(near(m->transform().localScale(), scaleBefore + (glm::vec3(1.0f) - scaleBefore) * 0.04f));
    // A finger on the screen holds it.
    touch(0, TouchPhase::Began, {10, 10});
    eng().runFrame();
    const glm::quat held = m->transform().rotation();
    eng().runFor(1.0);
    EXPECT_TRUE(near(m->transform().rotation(), held));
    touch(0, TouchPhase::Ended, {10, 10});
    eng().runFor(5.0);
    EXPECT_TRUE(near(m->transform().rotation(), glm::quat(1, 0, 0, 0)));
    EXPECT_TRUE(near(m->transform().localScale(), glm::vec3(1.0f)));

    // With the glide switched off it never returns by itself.
    m->isOpenFresh = false;
    drag({50, 0});
    eng().runFor(5.0);
    EXPECT_TRUE(near(m->transform().rotation(), engine::eulerToQuat({0, -20, 0})));
}

TEST_F(TouchModelTest, ADraggedObjectTurnsAboutBothWorldAxesAndTurnsBack) {
    auto* o = GameNode::CreateGameNode<DisplayObjectRotate>("Wheel");
    auto* collider = o->sceneObject().addComponent<engine::BoxCollider>();
    o->transform().localEulerAngles({0, 30, 0});
    o->rotateSpeed = 10;
    eng().runFrame();
    EXPECT_TRUE(near(o->startRotate, {0, 30, 0}));
    engine::PointerEventData event;

    touch(0, TouchPhase::Began, {500, 500});
    eng().runFrame();
    touch(0, TouchPhase::Moved, {505, 505});
    eng().runFrame();
    o->OnDrag(event);  // a diagonal drag turns about both axes: 5 px · 0.02 s · 10
    const glm::quat expected = engine::eulerToQuat({0, 1, 0}) * engine::eulerToQuat({-1, 0, 0}) * engine::eulerToQuat({0, 30, 0});
    EXPECT_TRUE(near(o->transform().rotation(), expected));

    touch(1, TouchPhase::Began, {100, 100});
    touch(0, TouchPhase::Moved, {520, 520});
    eng().runFrame();
    o->OnDrag(event);  // two fingers: nothing
    EXPECT_TRUE(near(o->transform().rotation(), expected));

    o->BackToStartAngle();
    EXPECT_FALSE(collider->enabled());
    eng().runFor(1.1);
    EXPECT_TRUE(near(o->transform().localRotation(), engine::eulerToQuat({0, 30, 0})));
    EXPECT_FALSE(collider->enabled()) << "until it is opened again";
    o->OpenCollider(true);
    EXPECT_TRUE(collider->enabled());
}

}  // namespace
