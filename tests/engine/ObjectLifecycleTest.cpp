// Scene objects, components and their lifecycle; destroy rules; transforms and lookups.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

// Drives scene objects through the engine a frame at a time and checks which hooks ran, which
// references still resolve and where transforms end up. Recorder components append "label.hook" to
// the vector that journal points at, and the fixture aims journal at its own events while a test
// runs. Tests on hook order compare that vector with a whole expected sequence, so an extra hook
// fails them as surely as a missing one.
std::vector<std::string>* journal = nullptr;

class Recorder : public Component {
public:
    // Read at each hook, so a component added to an active object notes its create and enable as
    // "r" before a test can rename it.
    std::string label = "r";
    // Runs after the frame is noted, so the entry is there even when the action destroys its own
    // object.
    std::function<void()> frameAction;

protected:
    void note(const char* hook) {
        if (journal) journal->push_back(label + "." + hook);
    }
    void onCreate() override { note("create"); }
    void onEnable() override { note("enable"); }
    void onFirstFrame() override { note("first"); }
    void onFrame() override {
        note("frame");
        if (frameAction) frameAction();
    }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

class Thrower : public Component {
protected:
    void onCreate() override { throw std::runtime_error("boom"); }
};

class LifecycleTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        // The base is set up before journal is aimed, so hooks run by its setup are not recorded.
        EngineTest::SetUp();
        journal = &events;
    }
    void TearDown() override {
        // journal stays set while the base tears down, since events is still alive for any hook
        // that runs then. Clearing it afterwards keeps later hooks from writing into a dead
        // vector.
        EngineTest::TearDown();
        journal = nullptr;
    }
    // Adding the component to an active object runs create and enable at once under the default
    // label. The clear drops those two, and also whatever earlier recorders had noted.
    Recorder* addRecorder(SceneObject* o, std::string label) {
        auto* r = o->addComponent<Recorder>();
        r->label = label;
        events.clear();
        return r;
    }
    std::vector<std::string> events;
};

TEST_F(LifecycleTest, HooksRunInOrderAcrossFramesAndActivation) {
    auto* o = SceneObject::create("A");
    auto* r = o->addComponent<Recorder>();
    // Both hooks run inside addComponent, before any frame.
    EXPECT_EQ(events, (std::vector<std::string>{"r.create", "r.enable"}));
    eng().runFrames(2);
    // The first-frame hook runs once, just ahead of the first frame hook, and the second frame
    // adds only "r.frame".
    EXPECT_EQ(events, (std::vector<std::string>{"r.create", "r.enable", "r.first", "r.frame", "r.frame"}));

    events.clear();
    o->setActive(false);
    eng().runFrame();
    o->setActive(true);
    eng().runFrame();
    // Coming back repeats neither create nor first, and the frame spent inactive leaves no entry.
    EXPECT_EQ(events, (std::vector<std::string>{"r.disable", "r.enable", "r.frame"}));

    events.clear();
    r->enabled(false);
    eng().runFrame();
    destroy(o);
    // The component was already disabled, so destroying its object adds no second disable.
    EXPECT_EQ(events, (std::vector<std::string>{"r.disable", "r.destroy"}));
}

TEST_F(LifecycleTest, CreateWaitsUntilTheObjectIsFirstActive) {
    auto* parent = SceneObject::create("P");
    // Switched off before the child exists, so the child is active in itself but never yet in the
    // hierarchy.
    parent->setActive(false);
    auto* child = SceneObject::create("C", &parent->transform());
    child->addComponent<Recorder>();
    eng().runFrame();
    EXPECT_TRUE(events.empty());
    parent->setActive(true);
    // Activation runs the held-back create inside setActive, without waiting for a frame.
    EXPECT_EQ(events, (std::vector<std::string>{"r.create", "r.enable"}));

    // A component that is never active is never created, so it is not destroyed either.
    events.clear();
    auto* dormant = SceneObject::create("D");
    dormant->setActive(false);
    dormant->addComponent<Recorder>();
    destroy(dormant);
    EXPECT_TRUE(events.empty());
}

TEST_F(LifecycleTest, DestroyIsImmediateForRefsAndDeferredForMemory) {
    auto* parent = SceneObject::create("P");
    auto* child = SceneObject::create("C", &parent->transform());
    addRecorder(parent, "p");
    auto* childRec = child->addComponent<Recorder>();
    childRec->label = "c";
    events.clear();
    Ref<SceneObject> parentRef(parent), childRef(child);
    Ref<Recorder> recRef(childRec);

    destroy(parent);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(recRef);
    // Access through a dead Ref throws instead of touching the component, whose memory may still
    // be waiting to be freed.
    EXPECT_THROW(recRef->label, NullReferenceError);
    // At once inactive (every disable first), then destroyed children first.
    EXPECT_EQ(events, (std::vector<std::string>{"p.disable", "c.disable", "c.destroy", "p.destroy"}));
    EXPECT_EQ(eng().world().activeScene().rootCount(), 0);
    // The memory is held until a frame runs, so code still on the stack when something is
    // destroyed does not lose it underneath.
    EXPECT_GT(eng().world().pendingFreeCount(), 0u);
    eng().runFrame();
    EXPECT_EQ(eng().world().pendingFreeCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingObjectsWhileTheFrameIteratesThem) {
    // Each frame hook destroys the next object (and itself on the last); nothing dangles and
    // destroyed components get no further frames.
    std::vector<SceneObject*> objs;
    for (int i = 0; i < 4; ++i) {
        auto* o = SceneObject::create("O" + std::to_string(i));
        addRecorder(o, std::to_string(i));
        objs.push_back(o);
    }
    auto* first = objs[0]->getComponent<Recorder>();
    Ref<SceneObject> second(objs[1]), third(objs[2]);
    first->frameAction = [&] {
        // Runs only once, because the next line ends this recorder's own frames.
        destroy(second.get());
        // Destroys the object whose hook is running this lambda. Deferred freeing keeps the lambda
        // and its captures valid until it returns.
        destroy(objs[0]);
    };
    eng().runFrames(2);
    int frames3 = 0, frames1 = 0;
    for (auto& e : events) {
        if (e == "3.frame") ++frames3;
        if (e == "1.frame") ++frames1;
    }
    // Object 1 goes during object 0's hook, before its own turn in the same frame, so it gets no
    // frame at all. Object 3 is untouched and gets both.
    EXPECT_EQ(frames1, 0);
    EXPECT_EQ(frames3, 2);
    EXPECT_TRUE(third);
    EXPECT_EQ(eng().world().activeScene().rootCount(), 2);
}

TEST_F(LifecycleTest, HookErrorsAreLoggedAndContained) {
    auto* o = SceneObject::create("Bad");
    o->addComponent<Thrower>();
    // The hook runs inside addComponent, and its exception ends up in the log instead of reaching
    // the caller.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "onCreate failed: boom"));
    eng().runFrame();
    EXPECT_TRUE(Ref<SceneObject>(o));
}

TEST_F(LifecycleTest, RefComparesTargetsAndCastsSafely) {
    auto* o = SceneObject::create("A");
    auto* r = o->addComponent<Recorder>();
    Ref<Component> asBase(r);
    // The cast goes by the component's real type: back to Recorder it works, while the unrelated
    // Thrower gives an empty Ref.
    Ref<Recorder> back = asBase.as<Recorder>();
    EXPECT_TRUE(back == Ref<Recorder>(r));
    EXPECT_FALSE(asBase.as<Thrower>());
    destroy(r);
    // asBase was never reset; it compares equal to null because its target was destroyed. The
    // owning object lives on.
    EXPECT_TRUE(asBase == nullptr);
    EXPECT_TRUE(Ref<SceneObject>(o));
    EXPECT_EQ(o->getComponent<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, FindChildByNameOrPath) {
    auto* root = SceneObject::create("Root");
    auto* a = SceneObject::create("A", &root->transform());
    auto* a2 = SceneObject::create("A", &root->transform());
    auto* b = SceneObject::create("B", &a->transform());
    b->setActive(false);
    auto* c = SceneObject::create("C", &b->transform());
    Transform& t = root->transform();
    EXPECT_EQ(t.find("A"), &a->transform()) << "first in sibling order";
    EXPECT_EQ(t.find("A/B/C"), &c->transform()) << "inactive objects are found";
    // A path must name direct children part by part. "B" is a grandchild, "Root" is the object
    // itself, and the others are empty, have an empty part or end in an unknown name.
    for (const char* miss : {"", "B", "A/", "/A", "A//B", "A/X", "Root"}) {
        EXPECT_EQ(t.find(miss), nullptr) << miss;
    }
    // Moving the first "A" to index 1 shifts its namesake to index 0, which changes the one that
    // find returns.
    a->transform().setSiblingIndex(1);
    EXPECT_EQ(t.find("A"), &a2->transform());
    EXPECT_EQ(a2->transform().siblingIndex(), 0);
}

TEST_F(LifecycleTest, ReparentingKeepsLocalValuesOrTheWorldPose) {
    auto* p = SceneObject::create("P");
    // The parent is moved, scaled and turned, so keeping a world pose under it has to undo all
    // three.
    p->transform().localPosition({10, 0, 0});
    p->transform().localScale({2, 2, 2});
    p->transform().localEulerAngles({0, 90, 0});
    auto* a = SceneObject::create("A");
    a->transform().localPosition({1, 2, 3});
    auto* b = SceneObject::create("B");
    b->transform().localPosition({1, 2, 3});

    // With false the local values stay and the world pose changes; with true it is the other way
    // round.
    a->transform().setParent(&p->transform(), false);
    EXPECT_EQ(a->transform().localPosition(), glm::vec3(1, 2, 3));
    b->transform().setParent(&p->transform(), true);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b->transform().position(), glm::vec3(1, 2, 3), 1e-4f)));
    // Under a parent scaled by 2 the local scale has to become 0.5 for the world scale to stay 1.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b->transform().lossyScale(), glm::vec3(1, 1, 1), 1e-4f)));

    // Refused: under itself or its own child.
    EXPECT_FALSE(p->transform().setParent(&a->transform()));
    // The refused call leaves the parent as it was, which here is none.
    EXPECT_EQ(p->transform().parent(), nullptr);

    // Back to the root keeping the world pose.
    b->transform().setParent(nullptr, true);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(b->transform().position(), glm::vec3(1, 2, 3), 1e-4f)));
    EXPECT_EQ(b->scene(), &eng().world().activeScene());
}

TEST_F(LifecycleTest, MovingUnderAnInactiveParentDisablesAndBack) {
    auto* off = SceneObject::create("Off");
    off->setActive(false);
    auto* o = SceneObject::create("O");
    addRecorder(o, "o");
    o->transform().setParent(&off->transform());
    EXPECT_FALSE(o->activeInHierarchy());
    // The inactive parent changes only the state in the hierarchy; the object's own flag stays
    // set, and that is what lets it come back.
    EXPECT_TRUE(o->activeSelf());
    o->transform().setParent(nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"o.disable", "o.enable"}));
}

TEST_F(LifecycleTest, EulerAnglesRoundTrip) {
    struct Case {
        glm::vec3 in;
    } cases[] = {{{0, 0, 0}}, {{30, 45, 60}}, {{0, 270, 0}}, {{350, 10, 20}}, {{10, 200, 300}}};
    for (const auto& c : cases) {
        glm::quat q = eulerToQuat(c.in);
        glm::quat back = eulerToQuat(quatToEuler(q));
        // Angles may return in another form, such as 350 as -10, so the rotations are compared. A
        // quaternion and its negative are the same rotation, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f);
    }
    // Z first, then X, then Y: +90 about Y turns forward (z) into +x.
    auto* o = SceneObject::create("O");
    o->transform().localEulerAngles({0, 90, 0});
    EXPECT_TRUE(glm::all(glm::epsilonEqual(o->transform().forward(), glm::vec3(1, 0, 0), 1e-5f)));
}

TEST_F(LifecycleTest, LayoutRectanglesResolveAgainstTheirParent) {
    auto* canvas = SceneObject::createUI("Canvas");
    canvas->rectTransform()->sizeDelta = {1080, 1920};
    auto* full = SceneObject::createUI("Full", &canvas->transform());
    auto* r = full->rectTransform();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {-80, -100};
    // With anchors at opposite corners, sizeDelta is added to the parent's size: 1080 - 80 = 1000
    // and 1920 - 100 = 1820.
    EXPECT_EQ(r->size(), glm::vec2(1000, 1820));

    auto* corner = SceneObject::createUI("Corner", &full->transform());
    auto* c = corner->rectTransform();
    c->anchorMin = c->anchorMax = c->pivot = {1, 1};
    c->sizeDelta = {100, 50};
    c->anchoredPosition = {-10, -10};
    // The top-right corner of Full (1000 x 1820, pivot in the middle) less 10.
    EXPECT_EQ(c->localPosition(), glm::vec3(490, 900, 0));
    // Setting the local position works back to anchoredPosition. The anchor lies at (500, 910)
    // from the middle of Full, so local (0, 0) is (-500, -910) from it.
    c->localPosition({0, 0, 5});
    EXPECT_EQ(c->anchoredPosition, glm::vec2(-500, -910));
    // The rectangle is measured from the pivot, which is the top-right corner, so it starts at
    // (-100, -50) and ends at the origin.
    EXPECT_EQ(c->rect(), (Rect{-100, -50, 100, 50}));
}

TEST_F(LifecycleTest, LayersTagsAndSurvivingScenes) {
    auto* o = SceneObject::create("O");
    o->layer(5);
    o->tag("Player");
    EXPECT_TRUE(o->compareTag("Player"));
    auto* child = SceneObject::create("C", &o->transform());
    EXPECT_EQ(child->layer(), 0) << "a new child keeps the default layer";
    // Called on the child, yet it moves the root and all below it, since a hierarchy is not split
    // between scenes.
    dontDestroyOnLoad(child);
    EXPECT_TRUE(o->scene()->persistent()) << "the whole hierarchy survives";
    // The search reaches the surviving scene too, but skips inactive objects.
    EXPECT_EQ(eng().world().findActiveObject("C"), child);
    child->setActive(false);
    EXPECT_EQ(eng().world().findActiveObject("C"), nullptr);
}

TEST_F(LifecycleTest, ComponentsByRegisteredName) {
    // Registering ties the name to the class and the field, which is what lets the calls below
    // work from text alone.
    TypeRegistry::instance().component<Recorder>("TestRecorder").field("label", &Recorder::label);
    auto* o = SceneObject::create("O");
    Component* c = o->addComponent("TestRecorder");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(o->getComponent("TestRecorder"), c);
    EXPECT_EQ(c->className(), "TestRecorder");
    EXPECT_TRUE(TypeRegistry::instance().setField(*c, "label", FieldValue("x")));
    EXPECT_EQ(static_cast<Recorder*>(c)->label, "x");
    // An unknown name gives null and a logged error, with no exception.
    EXPECT_EQ(o->addComponent("NoSuchClass"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "No component class named \"NoSuchClass\""));
}

}  // namespace
