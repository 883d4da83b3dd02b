// Scene and UI shortcuts, delayed actions, shallow copies, and bit flags.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/util/DataShortCut.h"
#include "clientframe/util/GeneralShortCut.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::SceneObject;

namespace {

// Checks scene, UI, timing, copying and bit helpers against small hand-built scenes and tables of
// values. The fixture tests get a fresh engine and root object, hang children under it, call one
// helper and compare the scene with the expected state. Poses are compared with a tolerance
// because combining parent and child rotations leaves rounding error. Delayed actions advance when
// a test steps the engine clock, so the order of scheduling, stopping, destroying and stepping
// matters there. The clone and bit tests need no scene and run without the fixture.
void expectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class ShortCutTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerClientFrameTypes();
        root = SceneObject::create("Root");
    }
    // Passing the parent's transform makes the new object its child. Siblings are therefore made
    // in the order of the calls, and the name search test depends on that order.
    SceneObject* child(const char* name, SceneObject* parent) { return SceneObject::create(name, &parent->transform()); }
    SceneObject* root = nullptr;
};

TEST_F(ShortCutTest, NodesAreAttachedOnce) {
    GameNode* g = GeneralShortCut::selfGameNode(*root);
    ASSERT_NE(g, nullptr);
    // The second call must find the component added by the first. The component count then shows
    // that no second one was attached.
    EXPECT_EQ(GeneralShortCut::selfGameNode(*root), g);
    EXPECT_EQ(root->getComponents<GameNode>().size(), 1u);
    UINode* u = GeneralShortCut::selfUINode(*root);
    EXPECT_EQ(GeneralShortCut::selfUINode(*root), u);
    EXPECT_EQ(root->getComponents<UINode>().size(), 1u);
}

TEST_F(ShortCutTest, ResetAndCopyPoses) {
    auto* a = child("A", root);
    a->transform().localPosition({1, 2, 3});
    a->transform().localEulerAngles({10, 20, 30});
    a->transform().localScale({2, 2, 2});
    GeneralShortCut::resetTransformForLocal(*a);
    expectNear(a->transform().localPosition(), {0, 0, 0});
    expectNear(a->transform().localEulerAngles(), {0, 0, 0});
    expectNear(a->transform().localScale(), {1, 1, 1});

    // Source and target under differently posed parents: world pose and local scale copied.
    root->transform().position({5, 0, 0});
    // Both turns are about y, so Src has a world yaw of 90 + 45 = 135 degrees. Its local offset
    // (0, 1, 2) turns into (2, 1, 0), which puts it at (7, 1, 0) in the world. Under a parent at
    // (-2, 7, 1) with scale 2, Dst needs the local position (4.5, -3, -0.5) to match.
    root->transform().eulerAngles({0, 90, 0});
    auto* src = child("Src", root);
    src->transform().localPosition({0, 1, 2});
    src->transform().localEulerAngles({0, 45, 0});
    src->transform().localScale({3, 4, 5});
    auto* otherParent = SceneObject::create("Other");
    otherParent->transform().position({-2, 7, 1});
    otherParent->transform().localScale({2, 2, 2});
    auto* dst = child("Dst", otherParent);
    GeneralShortCut::copyTransform(*dst, *src);
    expectNear(dst->transform().position(), src->transform().position());
    expectNear(dst->transform().eulerAngles(), src->transform().eulerAngles());
    // The scale is copied as a local value without making up for the parent, so Dst ends up twice
    // as large in the world as Src.
    expectNear(dst->transform().localScale(), {3, 4, 5});
}

TEST_F(ShortCutTest, NameSearchesRunParentFirstAndSkipInactiveUnlessAsked) {
    // Root { A { X(inactive) { T } }, B { T }, T(inactive) }
    auto* a = child("A", root);
    auto* x = child("X", a);
    auto* xt = child("T", x);
    auto* b = child("B", root);
    auto* bt = child("T", b);
    auto* rt = child("T", root);
    x->setActive(false);
    rt->setActive(false);

    auto& r = root->transform();
    // The T under X is active itself but sits below an inactive object, and the T under Root is
    // inactive, so B's child is the first visible match.
    EXPECT_EQ(GeneralShortCut::getchildbyname(r, "T", false), &bt->transform());
    // The walk goes down one branch before it takes the next sibling. A level-by-level walk would
    // return Root's own child T here.
    EXPECT_EQ(GeneralShortCut::getchildbyname(r, "T", true), &xt->transform());
    EXPECT_EQ(GeneralShortCut::getchildsbyname(r, "T", false), (std::vector<engine::Transform*>{&bt->transform()}));
    EXPECT_EQ(GeneralShortCut::getchildsbyname(r, "T", true),
              (std::vector<engine::Transform*>{&xt->transform(), &bt->transform(), &rt->transform()}));
    EXPECT_EQ(GeneralShortCut::getchildbyname(r, "Root"), &r) << "the target itself counts";
    EXPECT_EQ(GeneralShortCut::getchildbyname(r, "Nobody", true), nullptr);
    EXPECT_EQ(GeneralShortCut::getchildbyname(x->transform(), "T", false), nullptr) << "an inactive target hides all";
    EXPECT_TRUE(GeneralShortCut::getchildsbyname(r, "Nobody").empty());
}

TEST_F(ShortCutTest, UILookAtTurnsTheBackTowardThePoint) {
    auto* plane = child("Plane", root);
    plane->transform().position({1, 1, 1});
    struct Case {
        glm::vec3 point, forward;
    };
    // The expected forward is the normalized vector from the point to the plane. For the point (1,
    // 1, 6) and the plane at (1, 1, 1) it is (0, 0, -5), so (0, 0, -1).
    const Case cases[] = {
        {{1, 1, 6}, {0, 0, -1}},
        {{4, 1, 1}, {-1, 0, 0}},
        {{-2, 1, 1}, {1, 0, 0}},
        {{1, 1, -5}, {0, 0, 1}},
        {{2, 2, 2}, -glm::normalize(glm::vec3(1, 1, 1))},
        {{1, 9, 1}, {0, -1, 0}},  // straight up: still a proper rotation
    };
    for (const auto& c : cases) {
        GeneralShortCut::UILookAt(plane->transform(), c.point);
        expectNear(plane->transform().forward(), c.forward);
        EXPECT_NEAR(glm::dot(plane->transform().up(), c.forward), 0.0f, 1e-4f);
        // With the point straight above, forward is vertical and up has to be horizontal, so the
        // upright check is skipped. The diagonal case has a forward y of about -0.58 and is still
        // checked.
        if (std::abs(c.forward.y) < 0.9f) {
            EXPECT_GT(plane->transform().up().y, 0.0f) << "stays upright";
        }
    }
    // The direction to its own position has zero length and cannot be normalized, so the rotation
    // must stay exactly as it was.
    const glm::quat before = plane->transform().rotation();
    GeneralShortCut::UILookAt(plane->transform(), plane->transform().position());
    EXPECT_EQ(plane->transform().rotation(), before) << "looking at itself changes nothing";
}

TEST_F(ShortCutTest, UITextUsesTheNodeOrItsChildText) {
    auto* withText = UINode::giveUINode<UINode>("Own", root->addComponent<UINode>());
    auto* own = withText->sceneObject().addComponent<engine::Text>();
    GeneralShortCut::uitext(*withText, 12);
    EXPECT_EQ(own->text, "12");
    GeneralShortCut::uitextColor(*withText, engine::Color::red());
    EXPECT_EQ(own->color, engine::Color::red());
    EXPECT_EQ(GeneralShortCut::uitext(*withText), "12");

    // Holder has no Text of its own, so the helpers must go down to its child. It is placed below
    // a node that does have one, which would expose a search going upwards.
    auto* holder = UINode::giveUINode<UINode>("Holder", withText);
    auto* inner = SceneObject::createUI("Text", &holder->transform())->addComponent<engine::Text>();
    GeneralShortCut::uitext(*holder, "你好");
    GeneralShortCut::uitextColor(*holder, engine::Color::blue());
    EXPECT_EQ(inner->text, "你好");
    EXPECT_EQ(inner->color, engine::Color::blue());
    EXPECT_EQ(GeneralShortCut::uitext(*holder), "你好");
    EXPECT_EQ(own->text, "12") << "the parent's text is not touched";

    // Neither Bare nor its child has a Text. Writes are dropped without a log line, and reading
    // gives nullopt, which a caller can tell from an empty text.
    auto* bare = UINode::giveUINode<UINode>("Bare", withText);
    SceneObject::createUI("Label", &bare->transform());
    GeneralShortCut::uitext(*bare, "lost");
    GeneralShortCut::uitextColor(*bare, engine::Color::green());
    EXPECT_EQ(GeneralShortCut::uitext(*bare), std::nullopt);
    EXPECT_EQ(bare->getComponent<engine::Text>(), nullptr) << "nothing is attached";
    EXPECT_EQ(own->text, "12");
    EXPECT_EQ(inner->text, "你好");
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ShortCutTest, WaitToActionForSecondsCallsOnceAfterTheWait) {
    auto* node = root->addComponent<GameNode>();
    int calls = 0;
    // The action captures a local by reference, so every wait in this test must have fired, been
    // stopped or lost its object before the test returns.
    engine::TaskHandle h = GeneralShortCut::WaitToActionForSeconds(*node, 1.0f, [&] { ++calls; });
    EXPECT_TRUE(h.running());
    // The two steps bracket the one-second wait: nothing is due at 0.9, and the action has run by
    // 1.1.
    eng().runFor(0.9);
    EXPECT_EQ(calls, 0);
    eng().runFor(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(h.running());
    eng().runFor(2.0);
    EXPECT_EQ(calls, 1);

    // Stopped, without an action, or on an object that dies: nothing runs, nothing breaks.
    engine::TaskHandle stopped = GeneralShortCut::WaitToActionForSeconds(*node, 0.5f, [&] { ++calls; });
    stopped.stop();
    GeneralShortCut::WaitToActionForSeconds(*node, 0.5f, nullptr);
    auto* doomed = SceneObject::create("Doomed")->addComponent<GameNode>();
    GeneralShortCut::WaitToActionForSeconds(*doomed, 0.5f, [&] { ++calls; });
    engine::destroy(&doomed->sceneObject());
    // One second is past all the 0.5 second waits, so an unchanged count proves that neither
    // counting action ran.
    eng().runFor(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log_.lines().empty());
}

TEST(ShortCutClone, ListsAndMapsAreCopiedInOrder) {
    std::vector<std::shared_ptr<int>> list{std::make_shared<int>(1), std::make_shared<int>(2)};
    auto listCopy = GeneralShortCut::Clone(list);
    ASSERT_EQ(listCopy.size(), 2u);
    EXPECT_EQ(listCopy[0], list[0]) << "elements themselves are shared";
    // Shrinking the source shows that the copy has its own storage, although the elements are
    // shared.
    list.pop_back();
    EXPECT_EQ(listCopy.size(), 2u);

    engine::OrderedMap<std::string, int> map;
    map.insert("z", 1);
    map.insert("a", 2);
    map.insert("m", 3);
    auto mapCopy = GeneralShortCut::Clone(map);
    std::vector<std::string> keys;
    for (const auto& [k, v] : mapCopy) keys.push_back(k);
    // The keys come back in insertion order; a sorted map would give a, m, z.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    map.erase("a");
    EXPECT_TRUE(mapCopy.contains("a"));
}

TEST(DataShortCutTest, BitsBySetGetAndList) {
    struct SetCase {
        std::int32_t target;
        int pos;
        bool param;
        std::int32_t expected;
    };
    // Positions wrap to the width of the number, here 32 bits: -1 means bit 31, 33 means bit 1 and
    // 32 means bit 0. Clearing position 32 of 7 therefore gives 6.
    const SetCase sets[] = {
        {5, 0, false, 4},  {5, 1, true, 7},   {5, 2, true, 5},    {0, 31, true, INT32_MIN},
        {0, -1, true, INT32_MIN}, {0, 33, true, 2}, {-1, 31, false, INT32_MAX}, {7, 32, false, 6},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(DataShortCut::SetByteBool(c.target, c.pos, c.param), c.expected) << c.target << " bit " << c.pos;
        EXPECT_EQ(DataShortCut::GetByteBool(c.expected, c.pos), c.param);
    }
    EXPECT_TRUE(DataShortCut::GetByteBool(4, 34));
    EXPECT_FALSE(DataShortCut::GetByteBool(4, 33));

    // A 64-bit argument makes positions wrap at 64 instead, so 63 is the sign bit and 64 is bit 0
    // again.
    const std::int64_t zero = 0;
    EXPECT_EQ(DataShortCut::SetByteBool(zero, 63, true), INT64_MIN);
    EXPECT_EQ(DataShortCut::SetByteBool(zero, 64, true), 1);
    EXPECT_EQ(DataShortCut::SetByteBool(zero, 40, true), std::int64_t{1} << 40);
    EXPECT_TRUE(DataShortCut::GetByteBool(std::int64_t{1} << 40, 40));
    EXPECT_FALSE(DataShortCut::GetByteBool(std::int64_t{1} << 40, 8)) << "not truncated to 32 bits";

    // The list starts at the lowest bit: 5 is binary 101, followed by a zero for the fourth entry.
    EXPECT_EQ(DataShortCut::ByteBools(5, 4), (std::vector<bool>{true, false, true, false}));
    // Entries past the width do not wrap as positions do in GetByteBool. Index 33 repeats bit 31
    // and is true, where wrapping would read bit 1 and give false.
    EXPECT_EQ(DataShortCut::ByteBools(INT32_MIN, 34).back(), true) << "the sign bit repeats";
    EXPECT_EQ(DataShortCut::ByteBools(INT32_MIN, 34)[30], false);
    EXPECT_EQ(DataShortCut::ByteBools(5, 40)[35], false);
    // In -2 every bit but the lowest is set, so the entries past index 63 are true as well.
    EXPECT_EQ(DataShortCut::ByteBools(std::int64_t{-2}, 70), [] {
        std::vector<bool> v(70, true);
        v[0] = false;
        return v;
    }());
    // A length of zero or less gives an empty list, not an error.
    EXPECT_TRUE(DataShortCut::ByteBools(5, 0).empty());
    EXPECT_TRUE(DataShortCut::ByteBools(5, -3).empty());
}

}  // namespace
