// The root frame on the app's own scenes: launch, the hand-over to the main logic, the back key.
#include <gtest/gtest.h>

#include "app/AppTypes.h"
#include "app/ar/OstrelVistraTrackerFactory.h"
#include "app/frame/MainFrame.h"
#include "app/frame/QuitApp.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/core/World.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "logicframe/frame/LogicMainHandler.h"
#include "logicframe/frame/SceneFrame.h"
#include "tests/engine/EngineFixture.h"

#include <chrono>
#include <thread>

using namespace Com::Ostrel::App;
using Com::Ostrel::WebARLogicFrame::AppData;
using Com::Ostrel::WebARLogicFrame::GeneralMainFrame;
using Com::Ostrel::WebARLogicFrame::LogicMainHandler;
using Com::Ostrel::WebARLogicFrame::SceneFrame;

namespace {

// Runs the root frame inside the test process: SetUp starts the engine on the built-in data and
// loads the first scene, then the tests advance frames by hand and read the resulting static
// state, scene name and log. SceneFrame, GeneralMainFrame and AppData keep static values between
// tests, so they are prepared before the first scene loads. Work spread over frames, such as a
// scene change, becomes visible only after the engine has been stepped.
class FrameTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerAppTypes();
        SceneFrame::Reset();
        GeneralMainFrame::ResetForRun();
        options_.builtinDir = OSTREL_SOURCE_DIR "/data/builtin";
        // The restart comes after the option is set, so that the engine starts with the built-in
        // folder.
        restartEngine();
        // A value that the launch has to overwrite: the launch test expects 0, so a leftover or
        // untouched 9 is noticed.
        AppData::StartMenuID = 9;
        ASSERT_TRUE(eng().loadFirstScene());
    }
    void TearDown() override {
        EngineTest::TearDown();
        // Console logging is a global switch, so it is turned off here and does not carry over
        // into the next test.
        engine::Log::consoleEnabled(false);
    }
    std::string active() { return engine::SceneManager::GetActiveScene().name(); }
    // The press and the release get a frame each, so the app sees the key go down and then up; one
    // call therefore takes two frames.
    void pressBack() {
        eng().input().injectKey(engine::Key::Back, true);
        eng().runFrame();
        eng().input().injectKey(engine::Key::Back, false);
        eng().runFrame();
    }
};

TEST_F(FrameTest, LaunchFixesTheRunAndEntersTheStartScene) {
    ASSERT_TRUE(MainFrame::instance);
    // Checked before a frame has run, so the flag has to be set by loading the first scene itself.
    EXPECT_TRUE(GeneralMainFrame::UILoading) << "the loading cover is known from the start";
    eng().runFrames(3);
    EXPECT_EQ(active(), "StartScene");
    EXPECT_EQ(AppData::StartMenuID, 0);
    EXPECT_EQ(eng().device().targetFrameRate(), 60);
    EXPECT_EQ(eng().device().orientation(), engine::ScreenOrientation::Portrait);
    EXPECT_TRUE(std::dynamic_pointer_cast<OstrelVistraTrackerFactory>(Com::Ostrel::WebARLogicFrame::OstrelARTrackerFactory::Instance));
    EXPECT_TRUE(MainFrame::instance) << "the root frame survives scene loads";
    EXPECT_EQ(log_.count("-----------------打开埋点----------------"), 1u);
    EXPECT_TRUE(log_.contains("Scene loaded: StartScene"));
}

TEST_F(FrameTest, EnterMainLogicMakesTheManagerOnceAndAgainAfterASceneLoad) {
    eng().runFrames(3);
    MainFrame& frame = *MainFrame::instance;
    int calls = 0;
    frame.EnterMainLogic([&] { ++calls; });
    ASSERT_TRUE(frame.mainLogicManager);
    MainLogicManager* first = frame.mainLogicManager.get();
    EXPECT_EQ(first->name(), "MainLogicManager");
    frame.EnterMainLogic();
    // The second call keeps the existing manager and does not initialise it again, but does
    // refresh its content managers: one init, two refreshes.
    EXPECT_EQ(frame.mainLogicManager.get(), first);
    EXPECT_EQ(first->initCount, 1);
    EXPECT_EQ(first->contentManagerRefreshes, 2);
    EXPECT_EQ(calls, 1);

    LogicMainHandler::ChangeLogicScene(2);
    // The scene change needs several frames to complete, so the new scene is checked only after
    // they have run.
    eng().runFrames(4);
    EXPECT_EQ(active(), "MainScene");
    // The reference reads as empty once its object is destroyed with the old scene. The raw
    // pointer first must not be used from here on.
    EXPECT_FALSE(frame.mainLogicManager) << "the manager lived in the old scene";
    frame.EnterMainLogic();
    ASSERT_TRUE(frame.mainLogicManager);
    EXPECT_EQ(frame.mainLogicManager->initCount, 1);
}

TEST_F(FrameTest, BackKeyTwiceWithinASecondQuits) {
    eng().runFrames(3);
    auto* quit = MainFrame::instance->sceneObject().getComponent<QuitApp>();
    ASSERT_NE(quit, nullptr);
    pressBack();
    // 1.2 s is longer than the one second allowed between presses, so the first press has lapsed
    // and the next one only arms the quit again.
    eng().runFor(1.2);
    EXPECT_FALSE(quit->isQuit);
    pressBack();
    EXPECT_TRUE(quit->isQuit) << "armed again";
    EXPECT_FALSE(eng().quitRequested());
    // Half a second stays inside the window, so this press completes the pair.
    eng().runFor(0.5);
    pressBack();
    EXPECT_TRUE(eng().quitRequested());
    EXPECT_TRUE(log_.contains("APP退出"));
}

TEST_F(FrameTest, TheLoadingSequenceRunsOnTheDemoContentIntoTheMainScene) {
    options_.packagedDir = OSTREL_BINARY_DIR "/demo/packaged";
    // SetUp has already started an engine without the packaged folder; a second start and first
    // scene are needed for the option to count.
    restartEngine();
    ASSERT_TRUE(eng().loadFirstScene());
    eng().runFrames(3);
    SceneFrame::EnterSceneByName("LoadingScene");
    // Tables and packs are read on worker threads: give them real time, bounded.
    for (int i = 0; i < 20000 && active() != "MainScene"; ++i) {
        eng().runFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(active(), "MainScene");
    EXPECT_TRUE(GeneralMainFrame::loadAllOver);
    EXPECT_TRUE(log_.contains("数据表加载完成"));
    EXPECT_FALSE(log_.contains(engine::LogLevel::Error, "")) << "the demo content loads without an error";
}

}  // namespace
