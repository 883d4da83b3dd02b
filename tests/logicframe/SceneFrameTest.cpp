// The scene switcher, the logic handlers and the loading frame's sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/assets/ResourcePackWriter.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"
#include "tests/engine/AssetFixtures.h"

#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/core/World.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "clientframe/update/UpdateResourceManager.h"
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
        // Only this scene carries the component, so tests that never enter it do not run the
        // start-up sequence.
        writeBuiltin("Scenes/LoadingScene.json", R"({"objects": [{"name": "Frame", "components": [{"type": "GeneralMainFrame"}]}]})");
        // The base set in the packaged data folder: the binder table, the catalog tables and a pack.
        packaged("xml/resourcebinder.xml",
                 R"(<root><info name="NormalRes" xml="artresmanager,menu,contentgroup,displayinfo_base" respack="base"/></root>)");
        packaged("xml/artresmanager.xml", R"(<root><info name="logo" abname="base"/></root>)");
        // Id 2 stands first so that the sequence test can see the sorting: Dinos, with id 1, must
        // come out at the front.
        packaged("xml/menu.xml", R"(<root><info id="2" name="Kites" groupids="1"/><info id="1" name="Dinos" groupids="1"/></root>)");
        packaged("xml/contentgroup.xml", R"(<root><info id="1" name="NormalRes" logicScene=""/></root>)");
        packaged("xml/displayinfo_base.xml", R"(<root><info id="1" group="1" name="kite" targetfile="jpg" type="image"/></root>)");
        engine::ResourcePackWriter().addText("logo", "text", "logo.txt", "logo").write(root_ / "packaged/respack/base.vpak3d");
        // A content server (a file:// folder) that offers the base set with an empty file list.
        const std::string server = "file://" + (root_ / "server").string() + "/";
        serverFile("updateconfig.json", R"({"Version": "1", "ConfigServer": ")" + server + R"({0}", "UpdatePaths": ["NormalRes"]})");
        // Version 1 goes with the V1 folder below that holds the file list; change the two
        // together.
        serverFile("NormalRes/config.json", R"({"Version": "1", "ResourceServer": ")" + server + R"(NormalRes/"})");
        serverFile("NormalRes/V1/versionctrl.xml", "<root></root>");
        // Points the version check to the server folder. One test removes this file to make the
        // check fail.
        packaged("updatesetting.json", R"({"ConfigPath": ")" + server + R"(updateconfig.json"})");
        options_.packagedDir = root_ / "packaged";
        // The restart comes after the build list and options are written, and the first scene is
        // loaded last, so every test starts with one scene open.
        restartEngine();
        eng().loadFirstScene();
    }
    void TearDown() override {
        SceneFrame::Reset();
        // The callbacks capture locals of the test, so they must not outlive it. Tests that add to
        // LoadFailCallBack clear that list themselves.
        GeneralMainFrame::GeneralMainStartCallBack.clear();
        GeneralMainFrame::GeneralMainLoadOverCallBack.clear();
        EngineTest::TearDown();
    }
    std::string active() { return engine::SceneManager::GetActiveScene().name(); }
    void serverFile(const std::string& path, const std::string& text) {
        auto p = root_ / "server" / path;
        // An output stream does not create missing folders, so opening the file would fail without
        // this.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void packaged(const std::string& path, const std::string& text) {
        enginetest::writeFile(root_ / "packaged" / path, enginetest::bytesOf(text));
    }
};

TEST_F(SceneFrameTest, OneRequestAtATime) {
    int first = 0, second = 0;
    SceneFrame::EnterSceneByName("StartScene", [&] { ++first; });
    // A request made while another runs is dropped, not queued: second stays 0 and MainScene is
    // never entered.
    SceneFrame::EnterSceneByName("MainScene", [&] { ++second; });
    EXPECT_TRUE(SceneFrame::busy);
    eng().runFrames(3);
    EXPECT_EQ(active(), "StartScene");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(SceneFrame::busy);
}

TEST_F(SceneFrameTest, ChangeLogicScenePassesThroughTheEmptyScene) {
    // The menu id is stored at once, before any scene changes, so it is already there when
    // MainScene is entered.
    LogicMainHandler::ChangeLogicScene(3);
    EXPECT_EQ(AppData::StartMenuID, 3);
    eng().runFrame();
    EXPECT_EQ(active(), "EmptyScene");
    EXPECT_TRUE(SceneFrame::busy) << "the chained request keeps its guard";
    int dropped = 0;
    // Falls between the two halves of the change. Since busy was never released, the request is
    // dropped and cannot push itself in front of MainScene.
    SceneFrame::EnterSceneByName("Extra1", [&] { ++dropped; });
    eng().runFrame();
    EXPECT_EQ(active(), "MainScene");
    // The further frames show that the request was dropped for good and does not run late.
    eng().runFrames(2);
    EXPECT_EQ(active(), "MainScene");
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(SceneFrame::busy);
}

TEST_F(SceneFrameTest, ARequestStartedByACallbackKeepsItsOwnCallback) {
    int inner = 0;
    // The inner request starts while the outer one is being finished. It must be accepted, and the
    // clean-up of the outer one must not wipe its callback.
    SceneFrame::EnterSceneByName("StartScene", [&] { SceneFrame::EnterSceneByName("MainScene", [&] { ++inner; }); });
    eng().runFrames(3);
    EXPECT_EQ(active(), "MainScene");
    EXPECT_EQ(inner, 1);
}

TEST_F(SceneFrameTest, FailuresReturnToIdleWithALogLine) {
    // An unknown scene fails inside the call, so busy is already false without running a frame,
    // and the callback is not used.
    SceneFrame::EnterSceneByName("Nowhere", [] { FAIL() << "never called"; });
    EXPECT_FALSE(SceneFrame::busy);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Scene \"Nowhere\" cannot be loaded"));

    // An exception from a callback is caught and logged. If it left busy set, every later request
    // would be dropped.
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
    // The first scene plus the two added ones; adding does not replace what is open.
    EXPECT_EQ(engine::SceneManager::SceneCount(), 3);
    EXPECT_TRUE(log_.contains("AddSceneByNames"));
    SceneFrame::SetActiveScene("Extra2");
    EXPECT_EQ(active(), "Extra2");

    // Extra2 is the active scene at this point, so the list also covers removing the active one.
    SceneFrame::RemoveSceneByNames([&] { ++done; }, {"Extra1", "Extra2"});
    eng().runFrames(3);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(engine::SceneManager::SceneCount(), 1);
    EXPECT_FALSE(SceneFrame::busy);

    // A scene that is not loaded ends the request without its callback, so done stays at 3. The
    // caller learns of success only.
    SceneFrame::RemoveSceneByNames([&] { ++done; }, {"NotLoaded"});
    EXPECT_FALSE(SceneFrame::busy);
    EXPECT_EQ(done, 3);
}

TEST_F(SceneFrameTest, TheLoadingFrameRunsItsSequenceIntoTheMainScene) {
    std::vector<std::string> calls;
    GeneralMainFrame::GeneralMainStartCallBack.add([&] { calls.push_back("start"); });
    GeneralMainFrame::GeneralMainLoadOverCallBack.add([&] { calls.push_back("over"); });
    SceneFrame::EnterSceneByName("LoadingScene");
    // Loading spans a varying number of frames, so the test pumps until the scene changes instead
    // of running a fixed number.
    ASSERT_TRUE(pump([&] { return active() == "MainScene"; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "over"}));
    EXPECT_EQ(log_.count("数据表加载完成"), 2u) << "the binder table, then the base set";
    EXPECT_FALSE(log_.contains(engine::LogLevel::Error, ""));
    ASSERT_EQ(MenuData::MenuDatas.size(), 2u);
    EXPECT_EQ(MenuData::MenuDatas[0]->name(), "Dinos");
    EXPECT_TRUE(DisplayInfo::NowDisplayInfoDic.contains("kite"));
    ASSERT_TRUE(GameResources::instance->ResManagerTablehash);
    EXPECT_TRUE(GameResources::instance->abhash.contains("base"));
    EXPECT_TRUE(GeneralMainFrame::loadAllOver);
    ASSERT_TRUE(GeneralMainFrame::Instance) << "the frame survives the scene load";
    EXPECT_TRUE(GameResources::instance);
    // The frame's object has moved to the persistent scene, which is why replacing LoadingScene
    // does not destroy it and the manager's tables stay available.
    EXPECT_TRUE(GeneralMainFrame::Instance->sceneObject().scene()->persistent());

    // Entering the loading scene again does not run the sequence a second time.
    SceneFrame::EnterSceneByName("LoadingScene");
    // The extra frames give a second run time to show itself; it would add to calls and leave
    // LoadingScene for MainScene.
    eng().runFrames(4);
    EXPECT_EQ(active(), "LoadingScene");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(SceneFrameTest, AVersionCheckThatCannotCompleteStopsStartUp) {
    std::vector<std::string> reasons;
    GeneralMainFrame::LoadFailCallBack.add([&](const std::string& r) { reasons.push_back(r); });
    // The flag is static and may still be set from an earlier run, in which case the check could
    // be passed over and the missing file go unnoticed.
    Com::Ostrel::OstrelClientFrame::UpdateResourceManager::UpdateChecked = false;
    std::filesystem::remove(root_ / "packaged/updatesetting.json");
    SceneFrame::EnterSceneByName("LoadingScene");
    ASSERT_TRUE(pump([&] { return !reasons.empty(); }));
    EXPECT_NE(reasons[0].find("updatesetting.json"), std::string::npos) << reasons[0];
    // Leaves time for a wrong move to MainScene to happen before the scene is checked.
    eng().runFrames(5);
    EXPECT_EQ(active(), "LoadingScene") << "start-up stops with the error";
    EXPECT_FALSE(GeneralMainFrame::loadAllOver);
    GeneralMainFrame::LoadFailCallBack.clear();
}

TEST_F(SceneFrameTest, TheLoadingFrameReportsWhatTheBaseSetLacks) {
    std::vector<std::string> reasons;
    GeneralMainFrame::LoadFailCallBack.add([&](const std::string& r) { reasons.push_back(r); });
    // One table and one pack are taken away, so that the report has to cover both kinds.
    std::filesystem::remove(root_ / "packaged/xml/menu.xml");
    std::filesystem::remove(root_ / "packaged/respack/base.vpak3d");
    SceneFrame::EnterSceneByName("LoadingScene");
    ASSERT_TRUE(pump([&] { return !reasons.empty(); }));
    // There is one report with both names joined by a comma, the table before the pack. Loading
    // therefore goes on after the first failure and reports at the end.
    EXPECT_EQ(reasons, (std::vector<std::string>{"menu,base"}));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "启动加载失败: menu,base"));
    eng().runFrames(5);
    EXPECT_EQ(active(), "LoadingScene") << "start-up stops with the error";
    EXPECT_FALSE(GeneralMainFrame::loadAllOver);

    // Without the binder table the same end comes, naming it (a fresh loading frame with a
    // fresh resource manager: the running one keeps the tables it has read).
    engine::destroy(&GeneralMainFrame::Instance->sceneObject());
    // Comes after the destroy, which still needs Instance to find the old object.
    GeneralMainFrame::ResetForRun();
    reasons.clear();
    std::filesystem::remove(root_ / "packaged/xml/resourcebinder.xml");
    // Leaves the old LoadingScene first, so that entering it below loads the scene afresh and
    // creates a new frame.
    SceneFrame::EnterSceneByName("EmptyScene");
    // The request for EmptyScene must be finished by now, or the next one would be dropped as
    // busy.
    eng().runFrames(2);
    SceneFrame::EnterSceneByName("LoadingScene");
    ASSERT_TRUE(pump([&] { return !reasons.empty(); }));
    EXPECT_EQ(reasons, (std::vector<std::string>{"resourcebinder"}));
    // The callback writes to the local reasons vector, so it has to go before the test returns.
    GeneralMainFrame::LoadFailCallBack.clear();
}

}  // namespace
