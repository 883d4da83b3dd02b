// The named-child node tree: lookup, caching, attach-on-lookup, accessors and presets.
#include <gtest/gtest.h>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/node/BinderDictionary.h"
#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::SceneObject;

namespace {

// The fixture holds an engine, one root node and a log capture, and gives each test a new set.
// SetUp registers the client frame types before it creates the root, and the tests hang plain
// scene objects or nodes below it. Members are destroyed in reverse order, so the log capture goes
// before the engine. The root is a plain pointer that the fixture never deletes.
class NodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClientFrameTypes();
        root = GameNode::CreateGameNode<GameNode>("Root");
    }
    engine::Engine eng;
    GameNode* root = nullptr;
    engine::LogCapture log;
};

TEST_F(NodeTest, SingleNamesAreCachedAndStayTrueToTheTree) {
    auto* a = SceneObject::create("A", &root->transform());
    GameNode* first = (*root)["A"];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a->getComponent<GameNode>(), first) << "attached on the spot";
    EXPECT_EQ((*root)["A"], first);
    EXPECT_EQ(a->getComponents<GameNode>().size(), 1u) << "later lookups reuse the same node";
    EXPECT_EQ(root->BaseNode_child.size(), 1u);

    // Moved away: not returned; a fresh search finds another child of that name, else none.
    auto* other = SceneObject::create("Elsewhere");
    a->transform().setParent(&other->transform());
    // The object is still named "A" and its node was returned before, so only its new parent can
    // rule it out.
    EXPECT_EQ((*root)["A"], nullptr);
    auto* a2 = SceneObject::create("A", &root->transform());
    GameNode* again = (*root)["A"];
    // The lookup attached this node, as a2 was created as a plain object.
    EXPECT_EQ(again, a2->getComponent<GameNode>());

    // Renamed or destroyed: looked up afresh.
    a2->name("B");
    EXPECT_EQ((*root)["A"], nullptr);
    GameNode* b = (*root)["B"];
    engine::destroy(&b->sceneObject());
    EXPECT_EQ((*root)["B"], nullptr);
}

TEST_F(NodeTest, PathsSearchEveryTimeAndMissesChangeNothing) {
    auto* a = SceneObject::create("A", &root->transform());
    auto* b = SceneObject::create("B", &a->transform());
    // An inactive object must still be found by its path.
    b->setActive(false);
    GameNode* viaPath = (*root)["A/B"];
    ASSERT_NE(viaPath, nullptr);
    EXPECT_EQ((*root)["A/B"], viaPath);
    EXPECT_EQ(b->getComponents<GameNode>().size(), 1u);

    // Taken after the path lookups, so the comparison below measures the effect of the miss alone.
    std::size_t cached = root->BaseNode_child.size();
    EXPECT_EQ((*root)["Nobody"], nullptr);
    EXPECT_EQ(root->BaseNode_child.size(), cached);
    // "A" was also walked through on the way to "A/B", so this shows that objects in the middle of
    // a path get no node either.
    EXPECT_EQ(a->getComponent<GameNode>(), nullptr) << "a miss attaches nothing anywhere";
}

TEST_F(NodeTest, CachedPathsStayTrueToTheTreeAtEveryLevel) {
    auto* a = SceneObject::create("A", &root->transform());
    auto* b = SceneObject::create("B", &a->transform());
    auto* c = SceneObject::create("C", &b->transform());
    GameNode* leaf = (*root)["A/B/C"];
    ASSERT_EQ(leaf, c->getComponent<GameNode>());
    EXPECT_EQ((*root)["A/B/C"], leaf);
    // The whole path takes one entry on the root, not one for each level.
    EXPECT_EQ(root->BaseNode_child.size(), 1u);

    // The middle object renamed: the path no longer leads there.
    b->name("B2");
    // The leaf kept its name and its parent, so checking only the last step of a remembered path
    // would wrongly return it.
    EXPECT_EQ((*root)["A/B/C"], nullptr);
    // The new path ends at the same object, whose existing node is reused.
    EXPECT_EQ((*root)["A/B2/C"], leaf);
    b->name("B");
    EXPECT_EQ((*root)["A/B/C"], leaf);

    // The top object moved under another parent, then a new path of the same names.
    auto* away = SceneObject::create("Away");
    a->transform().setParent(&away->transform());
    EXPECT_EQ((*root)["A/B/C"], nullptr);
    auto* a2 = SceneObject::create("A", &root->transform());
    auto* b2 = SceneObject::create("B", &a2->transform());
    auto* c2 = SceneObject::create("C", &b2->transform());
    GameNode* fresh = (*root)["A/B/C"];
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh, c2->getComponent<GameNode>());

    // The leaf moved to another parent of the same name: the path leads to the one now there.
    auto* b3 = SceneObject::create("B", &away->transform());
    // The leaf is still "C" under a "B", and only the grandparent differs: Away in place of the
    // second "A". A check of names must therefore go on up to the node that was asked.
    c2->transform().setParent(&b3->transform());
    EXPECT_EQ((*root)["A/B/C"], nullptr);
    // Found there through the other parent; destroyed: looked up afresh, found nowhere.
    GameNode* awayNode = away->addComponent<GameNode>();
    EXPECT_EQ((*awayNode)["B/C"], c2->getComponent<GameNode>());
    engine::destroy(c2);
    // Away still has a "B/C" deeper down, under the first "A", but its direct child "B" is now
    // empty. The first step of a path looks at direct children only.
    EXPECT_EQ((*awayNode)["B/C"], nullptr);
}

TEST_F(NodeTest, RequiredChildrenReportAMissOnceWithThePathAndTheOwner) {
    auto* a = SceneObject::create("A", &root->transform());
    GameNode* found = root->require("A");
    EXPECT_EQ(found, a->getComponent<GameNode>());
    // "A" exists and only "Nope" is missing, yet the message quotes the whole path as it was asked
    // for.
    EXPECT_EQ(root->require("A/Nope"), nullptr);
    EXPECT_EQ(root->require("A/Nope"), nullptr);
    EXPECT_EQ(root->requireObject("Gone"), nullptr);
    EXPECT_EQ(log.count("Node not found: \"A/Nope\" (relative to GameNode on \"Root\")"), 1u)
        << "once per node and path";
    EXPECT_TRUE(log.contains(engine::LogLevel::Error, "Node not found: \"Gone\" (relative to GameNode on \"Root\")"));
    EXPECT_EQ((*root)["Silent"], nullptr);
    EXPECT_FALSE(log.contains(engine::LogLevel::Error, "Silent")) << "the indexer stays silent";
}

TEST_F(NodeTest, ScratchValuesParentActiveAndLayer) {
    // An integer index reaches a slot for a loose value, not a child. A slot that was never
    // written reads as empty, and a later write may change the type it holds.
    EXPECT_FALSE((*root)[7].has_value());
    (*root)[7] = 3;
    EXPECT_EQ((*root)[7].as<int>(), 3);
    (*root)[7] = std::string("page");
    EXPECT_EQ((*root)[7].as<std::string>(), "page");

    auto* child = root->GiveGameNode<GameNode>("Child");
    auto* grand = child->GiveGameNode<GameNode>("Grand");
    grand->active(false);
    // Set after the children exist, so the new layer has to travel down to the grandchild.
    root->layer(5);
    EXPECT_EQ(grand->layer(), 5);
    EXPECT_EQ(grand->parent(), child);
    EXPECT_FALSE(grand->active());
    root->active(false);
    // The child was never switched off itself; it reads as inactive because its parent is.
    EXPECT_FALSE(child->active());

    auto* bare = SceneObject::create("Bare");
    auto* kid = SceneObject::create("Kid", &bare->transform());
    // The result is dropped on purpose: the call matters for the node it attaches to "Bare".
    kid->addComponent<GameNode>()->parent();
    EXPECT_NE(bare->getComponent<GameNode>(), nullptr) << "reading the parent attaches its node";

    child->transform().localPosition({1, 0, 0});
    child->parent(nullptr);
    EXPECT_EQ(child->transform().position(), glm::vec3(1, 0, 0));
    // Null means "no parent" for parent(), but worldparent() refuses it.
    EXPECT_THROW(child->worldparent(nullptr), std::invalid_argument);
}

TEST_F(NodeTest, CreationResetsThePoseAndTakesTheParentsLayer) {
    root->sceneObject().layer(3);
    // A parent scale other than 1 shows that the new object gets a local scale of 1, not a world
    // scale of 1.
    root->transform().localScale({2, 2, 2});
    auto* o = GameNode::CreateGameNodeGobj("Made", &root->sceneObject());
    EXPECT_EQ(o->layer(), 3);
    EXPECT_EQ(o->transform().localScale(), glm::vec3(1, 1, 1));
    EXPECT_EQ(o->transform().parent(), &root->transform());
    // The node that makes the call does not become the parent; a null parent leaves the new node
    // at the top level.
    GameNode* loose = root->giveNode("Loose", nullptr);
    EXPECT_EQ(loose->transform().parent(), nullptr);
}

TEST_F(NodeTest, UINodesLayoutAccessorsAndPresets) {
    auto* canvasObj = SceneObject::createUI("Canvas");
    canvasObj->rectTransform()->sizeDelta = {1080, 1920};
    auto* canvas = canvasObj->addComponent<UINode>();
    canvasObj->layer(5);
    auto* panel = UINode::giveUINode<UINode>("Panel", canvas);
    EXPECT_EQ(panel->sceneObject().layer(), 5);
    panel->fullListForParent();
    EXPECT_EQ(panel->width(), 1080);
    EXPECT_EQ(panel->height(), 1920);
    // Once stretched to the parent, the width setter takes a difference from the parent's size
    // while the getter returns the resulting size: 1080 - 80 = 1000.
    panel->width(-80);
    EXPECT_EQ(panel->width(), 1000);

    auto* corner = UINode::giveUINode<UINode>("Corner", panel);
    corner->topLiftListForParent();
    corner->x(12);
    EXPECT_EQ(corner->rectTrans().anchorMin, glm::vec2(0, 1));
    EXPECT_EQ(corner->rectTrans().pivot, glm::vec2(0, 1));
    EXPECT_EQ(corner->rectTrans().anchoredPosition, glm::vec2(12, 0));
    corner->rightBottomList();
    EXPECT_EQ(corner->rectTrans().anchorMax, glm::vec2(1, 0));

    auto* second = UINode::giveUINode<UINode>("Second", panel);
    EXPECT_EQ(second->depth(), 1);
    // Depth is the place among the siblings, so moving the second child to 0 pushes the corner
    // from 0 to 1.
    second->depth(0);
    EXPECT_EQ(corner->depth(), 1);
    EXPECT_EQ(panel->numchildren(), 2);
    EXPECT_THROW(UINode::giveUINodeGobj("Orphan", nullptr), std::invalid_argument);

    engine::Component* made = UINode::addcomponent("UINode");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "UINode");
}

TEST(BinderDictionaryTest, BothMapsStayMirrorImages) {
    engine::LogCapture log;
    BinderDictionary<std::string, int> d;
    d.Add("a", 1);
    d.Add("a", 2);  // key taken: nothing
    d.Add("b", 1);  // value taken: nothing
    EXPECT_EQ(d.GetValue("a"), 1);
    EXPECT_FALSE(d.ContainsKey("b"));
    d.Set("b", 1);  // rebinds 1 to b, dropping a
    EXPECT_FALSE(d.ContainsKey("a"));
    EXPECT_EQ(d.GetKey(1), "b");
    d.Add("c", 3);
    // Removal by value has to drop the matching key as well.
    d.RemoveValue(3);
    EXPECT_FALSE(d.ContainsKey("c"));
    EXPECT_THROW(d.GetValue("zzz"), std::out_of_range);
    // Only the pair b and 1 is left by now, so the dump has one line for each direction.
    d.DebugDic();
    EXPECT_TRUE(log.contains("(key:b,value:1)\n(key:1,value:b)"));
}

}  // namespace
