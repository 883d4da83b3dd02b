// The kites' module: a found kite is posed on its root itself (position, angles, per-axis
// scale), its first child's animator plays the row's state, the row's sound plays from the one
// audio source of the root however often the kite is placed, the scene's "Directional Light"
// goes back to its fixed pose, and the window "ARKiteUIPanel" shows the row's picture at its own
// size; the module's log lines; a kite without animator, light or sound still flies.
#include <gtest/gtest.h>

#include "app/modules/kite/ARKiteMainManager.h"
#include "app/modules/kite/ARKiteTableData.h"
#include "app/modules/kite/ARKiteUIManager.h"
#include "app/modules/kite/DisplayKiteModel.h"
#include "app/windows/UIScan.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/render/Light.h"
#include "engine/ui/Image.h"
#include "logicframe/catalog/AppData.h"
#include "tests/app/ModuleSceneFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

class KiteModuleTest : public ModuleSceneTest {
protected:
    void SetUp() override {
        ModuleSceneTest::SetUp();
        // A kite: its first child "Kite" carries the animator (a controller with the state
        // "fly"); the plain kite has none.
        saveText("kite_animator.json", R"({"default": "rest", "states": [{"name": "rest", "loop": true, "length": 1},
                                                                        {"name": "fly", "loop": true, "length": 2}]})");
        saveText("swallow_model.json", R"({"name": "m", "transform": {"position": [5, 5, 5]}, "children": [
            {"name": "Kite", "transform": {"scale": [0.5, 0.5, 0.5]},
             "components": [{"type": "Animator", "fields": {"controller": "kite_animator"}}]}, {"name": "String"}]})");
        saveText("plain_model.json", R"({"name": "p", "children": [{"name": "Kite"}]})");
        picture("swallow_content");
        packSound("swallow_sound", 3.0);
        table("menu", R"(<info id="4" name="风筝" groupids="3"/>)");
        table("contentgroup", R"(<info id="3" name="KiteCard" logicScene="ARKiteMainManager"/>)");
        table("displayinfo_kitecard", R"(<info id="301" group="3" name="swallow" targetfile="png" type="image" productId="3001" productName="燕子"/>
             <info id="302" group="3" name="plain" targetfile="png" type="image" productId="3002" productName="白"/>)");
        table("kiteinfo", R"(
             <info id="301" name="swallow" model_prefab_name="swallow_model" model_pos="0,0.6,0.3" model_rotation="0,180,0" model_scale="2,2,2" content_sprite_atlas_name="kitecard" content_image_name="swallow_content" content_pos="0,170,0" audio_name="swallow_sound" target_name="swallow" animation_name="fly"/>
             <info id="302" name="plain" model_prefab_name="plain_model" model_pos="0,1,0" model_rotation="0,0,0" model_scale="1,2,3" content_image_name="swallow_content" audio_name="nothing_here" animation_name="fly"/>
             <info id="303" name="nocard" model_prefab_name="plain_model"/>)");
        startScanning();
        ASSERT_TRUE(ARKiteMainManager::Instance);
        light_ = engine::World::current().findActiveObject(DisplayKiteModel::kLightName);
        ASSERT_NE(light_, nullptr) << "the manager's template brings the scene's light";
        light_->transform().position({1, 2, 3});
        light_->transform().rotation(glm::quat(glm::radians(glm::vec3(40, 30, 0))));
    }
    void TearDown() override {
        ARKiteTableData::ResetForRun();
        ARKiteUIManager::MyManager.reset();
        ARKiteUIManager::uiName.reset();
        ModuleSceneTest::TearDown();
    }

    DisplayKiteModel* display() { return DisplayKiteModel::Instance.get(); }
    ARKiteUIManager* window() { return ARKiteUIManager::Instance.get(); }
    GameNode* shown(const std::string& name) { return display() ? display()->trackerModel(name) : nullptr; }
    static std::size_t sourcesOn(const GameNode* model) {
        return model->sceneObject().getComponents<engine::AudioSource>().size();
    }

    engine::SceneObject* light_ = nullptr;
};

TEST_F(KiteModuleTest, AFoundKiteFliesPosedOnItsRootWithItsStateSoundLightAndPicture) {
    found("swallow");
    ASSERT_TRUE(AppData::isTracking);
    for (const char* line : {"风筝：识别到 swallow 识别图", "识别的风筝模型名： swallow_model", "trackerModeName: swallow_model",
                             "发送埋点：301：swallow"}) {
        EXPECT_EQ(log_.count(line), 1u) << line;
    }
    GameNode* kite = shown("swallow");
    ASSERT_NE(kite, nullptr);
    EXPECT_EQ(kite->transform().parent(), nullptr) << "the kite keeps its place in the world";
    EXPECT_TRUE(near(kite->transform().localPosition(), {0, 0.6f, 0.3f}));
    EXPECT_TRUE(near(kite->transform().localEulerAngles(), {0, 180, 0}));
    EXPECT_TRUE(near(kite->transform().localScale(), glm::vec3(2.0f))) << "the root itself doubles";
    engine::Transform* body = kite->transform().getChild(0);
    EXPECT_TRUE(near(body->localScale(), glm::vec3(0.5f))) << "its first child keeps its own scale";
    auto info = body->sceneObject().getComponent<engine::Animator>()->getCurrentAnimatorStateInfo(0);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "fly");

    ASSERT_EQ(sourcesOn(kite), 1u);
    EXPECT_EQ(playing(kite->sceneObject().getComponent<engine::AudioSource>()), "swallow_sound");
    EXPECT_TRUE(near(light_->transform().position(), glm::vec3(0.0f)));
    EXPECT_TRUE(near(light_->transform().forward(), {0, 0, 1})) << "the light back to its fixed pose";

    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->name(), "ARKiteUIPanel");
    EXPECT_TRUE(window()->active());
    ASSERT_TRUE(window()->showKiteUI->active());
    auto* picture = window()->showKiteUI->sceneObject().getComponent<engine::Image>();
    ASSERT_TRUE(picture->sprite);
    EXPECT_NE(picture->sprite->name().find("swallow_content"), std::string::npos);
    EXPECT_NEAR(window()->showKiteUI->width(), 4, 1e-3) << "the picture at its own size";
    EXPECT_NEAR(window()->showKiteUI->height(), 2, 1e-3);
    EXPECT_TRUE(UIScan::Instance->backButton->active()) << "the scan overlay shows a model";
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << log_.texts().back();

    // Lost while detached: logged, the kite flies on.
    lost("swallow");
    EXPECT_TRUE(log_.contains("Kite isDivorceding is ture"));
    EXPECT_EQ(shown("swallow"), kite);

    // The back button: the kite goes with its sound, the window and the overlay return to scanning.
    engine::Ref<GameNode> gone(kite);
    tap("UIScan/backButton");
    EXPECT_FALSE(gone);
    EXPECT_FALSE(window()->active());
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active());
}

TEST_F(KiteModuleTest, AKitePlacedAgainKeepsItsOneAudioSource) {
    // An attached manager with a detached display: a lost kite stays in the world and the next
    // found places that same kite again.
    ARKiteMainManager::Instance->isDivorceding = false;
    display()->isDivorced = true;
    found("swallow");
    GameNode* kite = shown("swallow");
    ASSERT_NE(kite, nullptr);
    for (int round = 0; round < 3; ++round) {
        lost("swallow");
        eng().runFor(0.5);
        found("swallow");
        ASSERT_EQ(shown("swallow"), kite) << "the same kite";
        EXPECT_EQ(sourcesOn(kite), 1u) << "round " << round;
        EXPECT_EQ(playing(kite->sceneObject().getComponent<engine::AudioSource>()), "swallow_sound");
        EXPECT_LT(kite->sceneObject().getComponent<engine::AudioSource>()->time(), 0.1f) << "the sound starts again";
    }
    EXPECT_EQ(log_.count("trackerModeName: swallow_model"), 4u);
}

TEST_F(KiteModuleTest, AKiteWithoutAnimatorLightOrSoundStillFlies) {
    engine::destroy(light_);
    eng().runFrame();
    found("plain");
    GameNode* kite = shown("plain");
    ASSERT_NE(kite, nullptr);
    EXPECT_TRUE(near(kite->transform().localScale(), {1, 2, 3})) << "scaled per axis";
    EXPECT_TRUE(log_.contains(LogLevel::Error, "no find light!"));
    ASSERT_EQ(sourcesOn(kite), 1u);
    auto* source = kite->sceneObject().getComponent<engine::AudioSource>();
    EXPECT_FALSE(source->clip()) << "a silent source: its sound is not in the resources";
    EXPECT_TRUE(window()->active());
    EXPECT_TRUE(AppData::isTracking);

    // Attached, a lost kite closes; a kite of the table the tracker does not know is logged.
    ARKiteMainManager::Instance->isDivorceding = false;
    lost("plain");
    EXPECT_EQ(shown("plain"), nullptr);
    EXPECT_FALSE(window()->active());
    EXPECT_FALSE(AppData::isTracking);
    ARKiteMainManager::Instance->OnImageFoundHandle("nocard");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "检测到未实现的识别图nocard"));
    EXPECT_FALSE(AppData::isTracking);
}

}  // namespace
}  // namespace apptest
