// The tracked model display: one model per target made from its template, attached and
// detached modes, closing one or all models with both flags, a template that cannot be made,
// and the close-all on the scan window's reset action while the display model is enabled.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/SceneObject.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;
using Com::Ostrel::OstrelClientFrame::GameNode;

namespace {

// Every target's template is the target name + "_model".
class CardModel : public DisplayARTrackerModel {
public:
    // Records each request, so that a test can tell a newly opened model (one more entry) from a
    // re-attached one (no new entry).
    std::string GetModelName(const std::string& trackerName) override {
        asked.push_back(trackerName);
        return trackerName + "_model";
    }
    std::vector<std::string> asked;
};

// Gives each test a display model and two anchors at different places, with templates for three
// targets. "elephant" has no template, which the failure test relies on.
class TrackedModelTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
        engine::SceneObject::create("Resources")->addComponent<GameResources>();
        // The three templates share one pose, so expectTemplatePose fits each of them. Their inner
        // name is "x", which lets a test see that a model is named after the template asked for
        // and not after the name in the JSON.
        for (const char* name : {"tiger", "panda", "lion"}) {
            writeBuiltin(std::string(name) + "_model.json",
                         std::string(R"({"name": "x", "transform": {"position": [0, 0.1, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
                                         "children": [{"name": "Body"}]})"));
        }
        // Both values are static and outlive a test. ResetHandle has to be null before the display
        // model is created, because a display model subscribes to the hook it finds when it is
        // enabled.
        AppData::isTracking = false;
        DisplayARTrackerModel::ResetHandle = nullptr;
        display = GameNode::CreateGameNode<CardModel>("Display");
        anchorA = GameNode::CreateGameNode<GameNode>("ImageTarget-tiger");
        anchorB = GameNode::CreateGameNode<GameNode>("ImageTarget-tiger-again");
        anchorA->transform().localPosition({1, 0, 0});
        anchorB->transform().localPosition({0, 0, 5});
    }
    void TearDown() override {
        // Cleared before the base tear-down: the pointer may still refer to an Action local to the
        // test body, which is gone by now.
        DisplayARTrackerModel::ResetHandle = nullptr;
        AppData::isTracking = false;
        EngineTest::TearDown();
    }
    // The template's pose relative to the parent.
    static void expectTemplatePose(GameNode* model) {
        // Position and angles go through float rotation math and get a tolerance, wider for the
        // angles in degrees; the scale is compared exactly.
        EXPECT_TRUE(glm::all(glm::epsilonEqual(model->transform().localPosition(), glm::vec3(0, 0.1f, 0), 1e-5f)));
        EXPECT_TRUE(glm::all(glm::epsilonEqual(model->transform().localEulerAngles(), glm::vec3(0, 90, 0), 1e-3f)));
        EXPECT_EQ(model->transform().localScale(), glm::vec3(2.0f));
    }

    CardModel* display = nullptr;
    GameNode* anchorA = nullptr;
    GameNode* anchorB = nullptr;
};

// Attached mode, the default: the model is a child of its anchor and lives from found to lost.
TEST_F(TrackedModelTest, AttachedModelsFollowTheirAnchorAndALossDestroysThem) {
    display->FoundModel("tiger", anchorA);
    ASSERT_TRUE(display->isTracking);
    GameNode* tiger = display->trackerModel("tiger");
    ASSERT_NE(tiger, nullptr);
    EXPECT_EQ(tiger->name(), "tiger_model") << "named after its template";
    EXPECT_EQ(tiger->transform().parent(), &anchorA->transform());
    expectTemplatePose(tiger);
    EXPECT_EQ(display->asked, (std::vector<std::string>{"tiger"}));

    display->FoundModel("panda", anchorB);
    EXPECT_EQ(display->trackerModel("panda"), nullptr) << "a second target while one shows is ignored";
    EXPECT_EQ(display->trackerModels.size(), 1u);

    // The Ref turns false once its node is destroyed, while the raw pointer would give no sign of
    // it.
    engine::Ref<GameNode> first(tiger);
    // Set by hand, so that the check below shows LostModel clearing the shared flag and not merely
    // finding it false.
    AppData::isTracking = true;
    display->LostModel("tiger");
    EXPECT_FALSE(first) << "destroyed";
    EXPECT_TRUE(display->trackerModels.empty());
    EXPECT_FALSE(display->isTracking);
    EXPECT_FALSE(AppData::isTracking);

    display->FoundModel("tiger", anchorA);
    ASSERT_NE(display->trackerModel("tiger"), nullptr);
    EXPECT_NE(display->trackerModel("tiger"), first.unchecked()) << "a new instance";
    EXPECT_TRUE(display->isTracking);
    EXPECT_FALSE(log_.contains(engine::LogLevel::Error, ""));
}

// With isDivorced set, losing the target only takes the model off its anchor. The model and the
// display's isTracking both survive the loss.
TEST_F(TrackedModelTest, DetachedModelsStayInTheWorldAndTheSameInstanceReattaches) {
    display->isDivorced = true;
    display->FoundModel("tiger", anchorA);
    GameNode* tiger = display->trackerModel("tiger");
    ASSERT_NE(tiger, nullptr);
    const glm::vec3 world = tiger->transform().position();
    // The anchor is at (1, 0, 0) without rotation or scale, so the template's offset (0, 0.1, 0)
    // simply adds up to (1, 0.1, 0).
    EXPECT_TRUE(glm::all(glm::epsilonEqual(world, glm::vec3(1, 0.1f, 0), 1e-5f)));

    display->LostModel("tiger");
    EXPECT_EQ(tiger->transform().parent(), nullptr) << "it leaves the anchor";
    EXPECT_TRUE(glm::all(glm::epsilonEqual(tiger->transform().position(), world, 1e-5f))) << "where it was";
    EXPECT_TRUE(display->isTracking);
    display->LostModel("panda");  // nothing for a name without a model

    // Re-attached keeping its local values: at the root those are the world pose it kept.
    display->FoundModel("tiger", anchorB);
    // The local position stays (1, 0.1, 0) under an anchor at (0, 0, 5), so in the world the model
    // moves to (1, 0.1, 5). A re-attachment that kept the world pose would fail the local check
    // below.
    EXPECT_EQ(display->trackerModel("tiger"), tiger) << "the same instance";
    EXPECT_EQ(tiger->transform().parent(), &anchorB->transform());
    EXPECT_TRUE(glm::all(glm::epsilonEqual(tiger->transform().localPosition(), world, 1e-5f)));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(tiger->transform().localEulerAngles(), glm::vec3(0, 90, 0), 1e-3f)));
    EXPECT_TRUE(display->isTracking);
    EXPECT_EQ(display->asked.size(), 1u) << "re-attached, not opened again";
}

// OpenTrackerModel is called directly here because it lets several models stand side by side,
// whereas FoundModel ignores a second target while one shows.
TEST_F(TrackedModelTest, ClosingAllDestroysEveryModelAndClearsBothFlags) {
    ASSERT_TRUE(display->OpenTrackerModel("tiger", anchorA));
    ASSERT_TRUE(display->OpenTrackerModel("panda", nullptr));
    ASSERT_TRUE(display->OpenTrackerModel("lion", anchorB));
    EXPECT_EQ(display->trackerModel("panda")->transform().parent(), nullptr) << "no parent: the scene root";
    expectTemplatePose(display->trackerModel("panda"));
    // Collected before closing, since closing empties the map and the models could not be checked
    // for destruction afterwards.
    std::vector<engine::Ref<GameNode>> models;
    for (const auto& [name, model] : display->trackerModels) models.push_back(model);

    // A name without a model only clears the shared flag.
    display->isTracking = true;
    // The shared flag is set first so that clearing it can be observed. Closing "elephant" then
    // turns it off although no model was closed, and the three open ones stay.
    AppData::isTracking = true;
    display->CloseTrackerModel("elephant");
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(display->trackerModels.size(), 3u);

    // An empty name closes every model but leaves the display model's own flag.
    display->CloseTrackerModel("");
    EXPECT_TRUE(display->trackerModels.empty());
    for (const auto& m : models) EXPECT_FALSE(m);
    // This is where CloseTrackerModel with an empty name differs from CloseAllTrackerModel: the
    // latter, tried next, clears the display's own flag as well.
    EXPECT_TRUE(display->isTracking);

    // isTracking is still true from above, so the false expected after CloseAllTrackerModel comes
    // from that call.
    ASSERT_TRUE(display->OpenTrackerModel("tiger", anchorA));
    AppData::isTracking = true;
    display->CloseAllTrackerModel();
    EXPECT_TRUE(display->trackerModels.empty());
    EXPECT_FALSE(display->isTracking);
    EXPECT_FALSE(AppData::isTracking);
}

TEST_F(TrackedModelTest, AModelWhoseTemplateCannotBeMadeIsNotShown) {
    // CardModel answers "elephant_model", for which SetUp wrote no template. The failure must
    // leave no map entry and no flag behind, or the display would ignore the next target found.
    display->FoundModel("elephant", anchorA);
    EXPECT_FALSE(display->isTracking) << "the failure is not a shown model";
    EXPECT_TRUE(display->trackerModels.empty());
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "\"elephant_model\" of the target \"elephant\" cannot be made"));

    // A model destroyed elsewhere (its scene went) is made anew on the next show.
    ASSERT_TRUE(display->OpenTrackerModel("tiger", anchorA));
    // The node is destroyed without telling the display model, so a reopening must not take its
    // old entry for a living model.
    engine::destroy(&display->trackerModel("tiger")->sceneObject());
    ASSERT_TRUE(display->OpenTrackerModel("tiger", anchorA));
    EXPECT_NE(display->trackerModel("tiger"), nullptr);
}

// The subscription follows the enabled state: it is taken on enabling, dropped on disabling and
// dropped on destruction.
TEST_F(TrackedModelTest, AnEnabledDisplayModelClosesItsModelsOnTheResetAction) {
    engine::Action<> reset;
    DisplayARTrackerModel::ResetHandle = &reset;
    auto* other = GameNode::CreateGameNode<CardModel>("Other");  // enabled after the hook is set
    other->FoundModel("tiger", anchorA);
    ASSERT_TRUE(other->isTracking);
    EXPECT_EQ(reset.size(), 1u) << "the display model made before the hook subscribes nowhere";

    // Runs the action as the scan window would; the subscribed display model closes its models and
    // clears its flag without a direct call.
    reset();
    EXPECT_TRUE(other->trackerModels.empty());
    EXPECT_FALSE(other->isTracking);

    // Disabling and enabling again must end with one subscription, not two, or a single reset
    // would close everything twice.
    other->sceneObject().setActive(false);
    EXPECT_EQ(reset.size(), 0u) << "removed while disabled";
    other->sceneObject().setActive(true);
    EXPECT_EQ(reset.size(), 1u);
    // The hook moving later does not leave the first subscription behind.
    engine::Action<> later;
    // The static hook now points elsewhere while the subscription still sits in the first action.
    // Destroying the display model has to remove it from the action it was added to, not from the
    // one the hook names at that moment; moving the hook alone adds nothing to the new action.
    DisplayARTrackerModel::ResetHandle = &later;
    engine::destroy(&other->sceneObject());
    EXPECT_EQ(reset.size(), 0u);
    EXPECT_EQ(later.size(), 0u);
}

}  // namespace
