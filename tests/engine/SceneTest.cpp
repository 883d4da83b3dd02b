// Scenes as data: single and additive loads, survivors, unloads, bad names and bad files.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

// Puts small hand-written scene files through the scene manager and checks what stays, what goes
// and what is logged. Loads and unloads hand back an operation that finishes in a later frame, so
// the tests start one, run a frame and then look at the operation, the active scene and the root
// objects. The JSON files are written before the engine is restarted, so each test begins with an
// engine that started with them in place.
class SceneTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writeBuiltin("Scenes/build.json", R"({"scenes": ["First", "Second", "Extra", "Broken"]})");
        writeBuiltin("Scenes/First.json", R"({"objects": [{"name": "Keeper"}, {"name": "Plain", "children": [{"name": "Kid"}]}]})");
        writeBuiltin("Scenes/Second.json", R"({"objects": [{"name": "SecondRoot"}]})");
        // The second entry's name is a number, so it is skipped with an error while ExtraRoot is
        // still built.
        writeBuiltin("Scenes/Extra.json", R"({"objects": [{"name": "ExtraRoot"}, {"name": 5}]})");
        writeBuiltin("Scenes/Broken.json", R"({"objects": )");
        restartEngine();
    }
    std::vector<std::string> rootNames(const Scene& s) {
        std::vector<std::string> out;
        for (auto* o : s.rootObjects()) out.push_back(o->name());
        return out;
    }
};

TEST_F(SceneTest, SingleLoadsReplaceScenesButKeepSurvivors) {
    ASSERT_TRUE(eng().loadFirstScene());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "First");
    auto* keeper = eng().world().findActiveObject("Keeper");
    ASSERT_NE(keeper, nullptr);
    dontDestroyOnLoad(keeper);
    // A Ref turns false once its object is destroyed, so Plain's end can be checked without
    // touching a dead pointer.
    Ref<SceneObject> plain(eng().world().findActiveObject("Plain"));

    auto op = SceneManager::LoadSceneAsync("Second", LoadSceneMode::Single);
    int completions = 0;
    op->completed.add([&](Operation<>& done) {
        ++completions;
        EXPECT_TRUE(done.isDone());
    });
    EXPECT_FALSE(op->isDone());
    EXPECT_TRUE(plain) << "nothing changes before a later frame";
    eng().runFrame();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(plain);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Second");
    EXPECT_EQ(SceneManager::SceneCount(), 1);
    EXPECT_TRUE(Ref<SceneObject>(keeper));
    EXPECT_EQ(eng().world().findActiveObject("SecondRoot")->scene(), &SceneManager::GetActiveScene());
}

TEST_F(SceneTest, AdditiveLoadsAndUnloadsOneAFrameInOrder) {
    eng().loadFirstScene();
    auto a = SceneManager::LoadSceneAsync("Second", LoadSceneMode::Additive);
    auto b = SceneManager::LoadSceneAsync("Extra", LoadSceneMode::Additive);
    // One frame finishes one queued load: the first completes Second, the next Extra, which with
    // First makes three scenes.
    eng().runFrame();
    EXPECT_TRUE(a->isDone());
    EXPECT_FALSE(b->isDone());
    eng().runFrame();
    EXPECT_TRUE(b->isDone());
    EXPECT_EQ(SceneManager::SceneCount(), 3);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "First") << "additive loads leave the active scene";
    EXPECT_EQ(rootNames(*SceneManager::GetSceneByName("Extra")), (std::vector<std::string>{"ExtraRoot"}));
    // Entries count from 0, so object 1 is the one named 5.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Scene \"Extra\": object 1 is malformed"));

    EXPECT_TRUE(SceneManager::SetActiveScene("Extra"));
    auto* made = SceneObject::create("MadeInExtra");
    EXPECT_EQ(made->scene()->name(), "Extra");

    // Extra is the active scene here, so unloading it also has to pick another: First becomes
    // active again.
    auto u = SceneManager::UnloadSceneAsync("Extra");
    eng().runFrame();
    EXPECT_TRUE(u->isDone());
    EXPECT_EQ(SceneManager::GetSceneByName("Extra"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "First");
}

TEST_F(SceneTest, NamesOutsideTheBuildFailWhenTheLoadStarts) {
    EXPECT_THROW(SceneManager::LoadSceneAsync("Nowhere"), SceneLoadError);
    // Second is in the build list but this test has not loaded it, so it can be neither unloaded
    // nor made active.
    EXPECT_THROW(SceneManager::UnloadSceneAsync("Second"), SceneLoadError);
    EXPECT_FALSE(SceneManager::SetActiveScene("Second"));
}

TEST_F(SceneTest, AMalformedSceneFileLoadsEmptyWithAClearError) {
    auto op = SceneManager::LoadSceneAsync("Broken");
    eng().runFrame();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Broken");
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Scene \"Broken\": Scenes/Broken.json is malformed"));

    // Nested thousands deep: refused by the reader's depth limit instead of overflowing the stack.
    std::string deep = R"({"objects": [)";
    // The closing loop matches this one, so the text is well formed and its depth alone is the
    // reason to refuse it.
    for (int i = 0; i < 5000; ++i) deep += R"({"name": "n", "children": [)";
    for (int i = 0; i < 5000; ++i) deep += "]}";
    deep += "]}";
    writeBuiltin("Scenes/Broken.json", deep);
    op = SceneManager::LoadSceneAsync("Broken");
    eng().runFrame();
    // The count was already 0 after the first load; the log line below is what shows the new text
    // was read.
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "the document nests deeper than 128 levels"));
}

}  // namespace
