// The scene switcher, the logic handlers and the loading frame's sequence.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/frame/LogicMainHandler.h"
#include "logicframe/frame/SceneFrame.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;

namespace {

class SceneFrameTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
        SceneFrame::Reset();
        GeneralMainFrame::ResetForRun();
        writeBuiltin("Scenes/build.json", R"({"scenes": ["Boot", "StartScene", "LoadingScene", "MainScene", "EmptyScene", "Extra1", "Extra2"]})");
        for (const char* s : {"Boot", "StartScene", "MainScene", "EmptyScene", "Extra1", "Extra2"}) {
            writeBuiltin(std::string("Scenes/") + s + ".json", std::string(R"({"objects": [{"name": ")") + s + R"(Root"}]})");
        }
        writeBuiltin("Scenes/LoadingScene.json", R"({"objects": [{"name": "Frame", "components": [{"type": "GeneralMainFrame"}]}]})");
        restartEngine();
        eng().loadFirstScene();
    }
    void TearDown() override {
        SceneFrame::Reset();
        GeneralMainFrame::GeneralMainStartCallBack.clear();
        GeneralMainFrame::GeneralMainLoadOverCallBack.clear();
        EngineTest::TearDown();
    }
    std::string active() { return engine::SceneManager::GetActiveScene().name(); }
};

TEST_F(SceneFrameTest, OneRequestAtATime) {
    int first = 0, second = 0;
    SceneFrame::EnterSceneByName("StartScene", [&] { ++first; });
    SceneFrame::EnterSceneByName("MainScene", [&] { ++second; });
    EXPECT_TRUE(SceneFrame::busy);
    eng().runFrames(3);
    EXPECT_EQ(active(), "StartScene");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(SceneFrame::busy);
}

TEST_F(SceneFrameTest, ChangeLogicScenePassesThroughTheEmptyScene) {
    LogicMainHandler::ChangeLogicScene(3);
    EXPECT_EQ(AppData::StartMenuID, 3);
    eng().runFrame();
    EXPECT_EQ(active(), "EmptyScene");
    EXPECT_TRUE(SceneFrame::busy) << "the chained request keeps its guard";
    int dropped = 0;
    SceneFrame::EnterSceneByName("Extra1", [&] { ++dropped; });
    eng().runFrame();
    EXPECT_EQ(active(), "MainScene");
    eng().runFrames(2);
    EXPECT_EQ(active(), "MainScene");
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(SceneFrame::busy);
}

TEST_F(SceneFrameTest, ARequestStartedByACallbackKeepsItsOwnCallback) {
    int inner = 0;
    SceneFrame::EnterSceneByName("StartScene", [&] { SceneFrame::EnterSceneByName("MainScene", [&] { ++inner; }); });
    eng().runFrames(3);
    EXPECT_EQ(active(), "MainScene");
    EXPECT_EQ(inner, 1);
}

TEST_F(SceneFrameTest, FailuresReturnToIdleWithALogLine) {
    SceneFrame::EnterSceneByName("Nowhere", [] { FAIL() << "never called"; });
    EXPECT_FALSE(SceneFrame::busy);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Scene \"Nowhere\" cannot be loaded"));

    SceneFrame::EnterSceneByName("StartScene", [] { throw std::runtime_error("callback broke"); });
    eng().runFrames(2);
    EXPECT_FALSE(SceneFrame::busy);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "callback broke"));
}

TEST_F(SceneFrameTest, AdditiveAndRemovalListsRunOneAfterTheOther) {
    int done = 0;
    SceneFrame::AddSceneByNames([&] { ++done; }, {});
    EXPECT_EQ(done, 1) << "an empty list completes at once";
    EXPECT_FALSE(SceneFrame::busy);

    SceneFrame::AddSceneByNames([&] { ++done; }, {"Extra1", "Extra2"});
    eng().runFrames(3);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(engine::SceneManager::SceneCount(), 3);
    EXPECT_TRUE(log_.contains("AddSceneByNames"));
    SceneFrame::SetActiveScene("Extra2");
    EXPECT_EQ(active(), "Extra2");

    SceneFrame::RemoveSceneByNames([&] { ++done; }, {"Extra1", "Extra2"});
    eng().runFrames(3);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(engine::SceneManager::SceneCount(), 1);
    EXPECT_FALSE(SceneFrame::busy);

    SceneFrame::RemoveSceneByNames([&] { ++done; }, {"NotLoaded"});
    EXPECT_FALSE(SceneFrame::busy);
    EXPECT_EQ(done, 3);
}

TEST_F(SceneFrameTest, TheLoadingFrameRunsItsSequenceIntoTheMainScene) {
    std::vector<std::string> calls;
    GeneralMainFrame::GeneralMainStartCallBack.add([&] { calls.push_back("start"); });
    GeneralMainFrame::GeneralMainLoadOverCallBack.add([&] { calls.push_back("over"); });
    SceneFrame::EnterSceneByName("LoadingScene");
    eng().runFrames(4);
    EXPECT_EQ(active(), "MainScene");
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "over"}));
    EXPECT_TRUE(GeneralMainFrame::loadAllOver);
    ASSERT_TRUE(GeneralMainFrame::Instance) << "the frame survives the scene load";
    EXPECT_TRUE(GameResources::instance);
    EXPECT_TRUE(GeneralMainFrame::Instance->sceneObject().scene()->persistent());

    // Entering the loading scene again does not run the sequence a second time.
    SceneFrame::EnterSceneByName("LoadingScene");
    eng().runFrames(4);
    EXPECT_EQ(active(), "LoadingScene");
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
