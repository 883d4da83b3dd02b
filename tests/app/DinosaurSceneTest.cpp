// The stand-alone dinosaur scene: its root makes the scan window, the sound controller, the AR
// camera and one tracker, runs the modules its template lists in order (each one's content,
// its own loading, then its manager), binds every module to its one tracker, and its reset
// closes everything and restarts tracking a second later. A second module joins through the
// registry and the template, as the sky calendar does.
#include <gtest/gtest.h>

#include "app/modules/base/ModuleBinderRegistry.h"
#include "app/modules/dinosaur/DinosaurMainFrame.h"
#include "app/modules/dinosaur/DinosaurMainManager.h"
#include "app/windows/UIScan.h"
#include "engine/ar/ArTracker.h"
#include "engine/scene/SceneManager.h"
#include "logicframe/catalog/AppData.h"
#include "tests/app/DinosaurModuleFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::WebARLogicFrame::AppData;

namespace apptest {
namespace {

class DinosaurSceneTest : public DinosaurModuleTest {
protected:
    void startScanning() override {
        // A second module of the scene, loaded after the dinosaurs.
        skyLoads.clear();
        ModuleBinderRegistry::Register("TestSkyBinderResource", {"", "SkyManager", [](ModuleBinder::LoadOverCallBack done) {
                                           skyLoads.push_back(DinosaurManager::instance ? "after the dinosaurs" : "before");
                                           done();
                                       }});
        save("SkyManager.json", R"({"name": "SkyManager"})");
        save("DinosaurMainFrame.json", R"({"name": "DinosaurMainFrame", "components": [{"type": "DinosaurMainFrame"},
            {"type": "DinosaurMainManager", "fields": {"binderResources": ["DinosaurBinderResource", "TestSkyBinderResource", "Nothing"]}}]})");
        ASSERT_TRUE(eng().scenes().loadNow(DinosaurMainFrame::kSceneName, engine::LoadSceneMode::Single));
        ASSERT_TRUE(pump([] { return DinosaurMainManager::instance && DinosaurMainManager::instance->modulesReady; }, 600,
                         std::chrono::microseconds(0)));
        eng().runFor(1.1);  // the managers' first frames; tracking started
    }
    // The second module's loadings, as they came.
    inline static std::vector<std::string> skyLoads;
};

TEST_F(DinosaurSceneTest, TheSceneRunsItsListedModulesOnItsOneTracker) {
    DinosaurMainManager* scene = DinosaurMainManager::instance.get();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Com::Ostrel::WebARLogicFrame::AppData::StartMenuID, 1);
    EXPECT_TRUE(UIScan::Instance) << "the scan window";
    EXPECT_TRUE(Com::Ostrel::WebARLogicFrame::AudioAnimatorController::Instance);
    ASSERT_TRUE(scene->ostrelARTracker);
    EXPECT_EQ(DinosaurManager::instance->ostrelARTracker.get(), scene->ostrelARTracker.get()) << "one tracker serves the scene";
    EXPECT_EQ(scene->dinosaurManager.get(), DinosaurManager::instance.get());
    EXPECT_EQ(DinosaurManager::instance->transform().parent(), &scene->transform());
    // The modules in the template's order; a name no module is registered under is said so.
    ASSERT_EQ(scene->moduleManagers.size(), 2u);
    EXPECT_EQ(scene->moduleManagers.begin()->first, "DinosaurBinderResource");
    EXPECT_EQ(skyLoads, (std::vector<std::string>{"after the dinosaurs"}));
    EXPECT_TRUE(scene->moduleManagers.get("TestSkyBinderResource"));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "The dinosaur scene cannot run \"Nothing\""));
    EXPECT_TRUE(DinosaurBinderResource::IsLoad);

    // A box in view opens as in the main scene, and is reported.
    found("tyranno");
    EXPECT_TRUE(box1("tyranno"));
    EXPECT_EQ(log_.count("发送埋点：301：tyranno"), 1u);
    // The reset closes it, clears the flag, stops image tracking and starts it a second later.
    engine::ar::ImageTracker* tracker = scene->ostrelARTracker->sceneObject().getComponentInChildren<engine::ar::ImageTracker>(true);
    ASSERT_NE(tracker, nullptr);
    UIScan::clickARButtonHandle();
    EXPECT_FALSE(box1("tyranno"));
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(tracker->isOn());
    eng().runFor(0.9);
    EXPECT_FALSE(tracker->isOn());
    eng().runFor(0.2);
    EXPECT_TRUE(tracker->isOn());
    eng().runFrames(2);
    EXPECT_TRUE(box1("tyranno")) << "the box still in view opens again";
    // With the root disabled, the same closing, without a restart.
    DinosaurMainFrame::Instance->active(false);
    EXPECT_FALSE(box1("tyranno"));
    EXPECT_FALSE(AppData::isTracking);
}

}  // namespace
}  // namespace apptest
