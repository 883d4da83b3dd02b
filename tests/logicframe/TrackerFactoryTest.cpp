// The tracker factory's static helpers: the three handles, the loading message and the normal
// container template.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/tracker/OstrelARTrackerFactory.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;

namespace {

// The factory's handles are static, so a handle set by one test would still be there for the next
// unless the tear-down clears it.
class TrackerFactoryTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
    }
    void TearDown() override {
        // The lambdas set in the tests capture locals by reference. They must not be callable once
        // the test body has returned.
        OstrelARTrackerFactory::RecognitionHandle = nullptr;
        OstrelARTrackerFactory::CloseWebLoadingHandle = nullptr;
        OstrelARTrackerFactory::SendMessageToLoadingHandle = nullptr;
        EngineTest::TearDown();
    }
};

// Overrides the device-specific functions with empty results, so that the tests exercise only what
// the base class does itself.
class NoFactory : public OstrelARTrackerFactory {
public:
    OstrelARCamera* CreateARCamera() override { return nullptr; }
    OstrelARTracker* CreateARTracker() override { return nullptr; }
    std::shared_ptr<engine::Texture> GetARTexture(int) override { return nullptr; }
    void RefreshARTexture(int, engine::Material&) override {}
};

// Goes through the helpers twice, first with no handle set and then with all three.
TEST_F(TrackerFactoryTest, HandlesRunWhenSetAndTheLoadingMessageIsAlwaysLogged) {
    // Without handles these calls must simply return. The log compared below holds exactly one
    // text, so the first two helpers write nothing.
    OstrelARTrackerFactory::Recognition();
    OstrelARTrackerFactory::CloseWebLoading();
    OstrelARTrackerFactory::SendMessageToLoading("pack dino");
    EXPECT_EQ(log_.texts(), (std::vector<std::string>{"msg:pack dino"}));

    int recognitions = 0, closes = 0;
    std::string told;
    OstrelARTrackerFactory::RecognitionHandle = [&] { ++recognitions; };
    OstrelARTrackerFactory::CloseWebLoadingHandle = [&] { ++closes; };
    OstrelARTrackerFactory::SendMessageToLoadingHandle = [&](const std::string& m) { told = m; };
    OstrelARTrackerFactory::Recognition();
    OstrelARTrackerFactory::CloseWebLoading();
    OstrelARTrackerFactory::SendMessageToLoading("x");
    EXPECT_EQ(recognitions, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(told, "x");
    // One message from the call without a handle and one from the call with it: logging does not
    // depend on the handle.
    EXPECT_EQ(log_.count("msg:"), 2u);

    auto first = std::make_shared<NoFactory>();
    OstrelARTrackerFactory::InitOstrelARTracker(first);
    EXPECT_EQ(OstrelARTrackerFactory::Instance, first);
    OstrelARTrackerFactory::InitOstrelARTracker(std::make_shared<NoFactory>());
    EXPECT_NE(OstrelARTrackerFactory::Instance, first) << "a later factory replaces the earlier";
    // The static Instance would otherwise keep the last factory alive beyond this test.
    OstrelARTrackerFactory::Instance.reset();
}

// Walks through three stages: no resource manager, a manager without the template, and a manager
// with it. The first two return null instead of failing.
TEST_F(TrackerFactoryTest, TheNormalContainerIsPlacedInFrontOrReportedMissing) {
    NoFactory factory;
    EXPECT_EQ(factory.CreateObjNormalContainer(), nullptr) << "no resource manager";
    engine::SceneObject::create("Resources")->addComponent<GameResources>();
    EXPECT_EQ(factory.CreateObjNormalContainer(), nullptr);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "\"ObjNormal\" is missing"));
    // Written after the failed attempt, so the next call also shows that a missing template is
    // looked up again and not remembered as missing.
    writeBuiltin("ObjNormal.json", R"({"name": "ObjNormal", "children": [{"name": "Slot"}]})");
    auto* node = factory.CreateObjNormalContainer();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name(), "ObjNormal");
    EXPECT_EQ(node->transform().parent(), nullptr);
    // The template has no transform, so this position is set by the factory. At the scene root the
    // local position is also the world position.
    EXPECT_EQ(node->transform().localPosition(), glm::vec3(0.0f, -0.2f, 0.7f));
}

}  // namespace
