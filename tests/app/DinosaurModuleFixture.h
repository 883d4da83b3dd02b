/*
 * Builds a throwaway dinosaur module on disk and runs it, so that tests can act on it and look at
 * the result. SetUp writes templates, media and tables, builds the catalog and only then starts
 * the scan, because the manager is made from that catalog. Tests then drive the scripted tracker
 * through found and lost, each of which runs a frame, and read the outcome through the accessors
 * for boxes, window and sounds. The names in templates, media and tables refer to one another, so
 * renaming one means renaming its partners. The module keeps static state, which TearDown clears
 * for the next test.
 */
#pragma once
// The dinosaur boxes' module in a main scene: the real "DinosaurManager" and
// "UIDinosaur_Template" templates, small box, magnifier, dinosaur and land templates (with the
// children and animator parameters the behaviours use), pictures and sounds of known lengths
// as built-in resources, a catalog and the module's four tables, and a running scan (the main
// logic manager with its tracker on the scripted tracking source).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame/MainLogicManager.h"
#include "app/modules/dinosaur/DinosaurBinderResource.h"
#include "app/modules/dinosaur/DinosaurManager.h"
#include "app/modules/dinosaur/DinosaurTableData.h"
#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "app/modules/dinosaur/MagnifierTriggerName.h"
#include "app/modules/dinosaur/UIDinosaur_Template.h"
#include "engine/ar/ArConventions.h"
#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/catalog/MenuData.h"
#include "tests/app/MainSceneFixture.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/AudioFixtures.h"

namespace apptest {

// The members are protected because TEST_F bodies are subclasses of this fixture and use the
// helpers and fields directly.
class DinosaurModuleTest : public MainSceneTest {
protected:
    // A sound as it started: when (game time), on which channel, which clip.
    struct Started {
        double at;
        std::string channel;
        // Empty when the source started without a clip.
        std::string clip;
    };

    void SetUp() override {
        MainSceneTest::SetUp();
        using namespace Com::Ostrel;
        builtin_ = root_ / "app-builtin";
        // StartID is static and picks the stage a found box opens in, 1 for bones and 2 for
        // living. Tests that want the living box set it to 2 after SetUp.
        App::DinosaurManager::StartID = 1;
        writeTemplates();
        writeMedia();
        writeTables();
        buildCatalog();
        // The key has to match the name in the contentgroup table.
        states({{"DinosaurBox", OstrelClientFrame::UpdateState::Normal}});
        // Marks the group as loaded by hand. Entry 1 must already exist, so this has to follow
        // buildCatalog.
        WebARLogicFrame::MenuData::MenuDataDic.at(1)->isLoadOver = true;
        // The callback captures this fixture, so the token is kept and TearDown removes it. Left
        // in place, a later sound would write into a destroyed object.
        startedToken_ = engine::AudioSource::Started.add([this](engine::AudioSource& s) {
            started.push_back({engine::Time::time(), s.name(), s.clip() ? s.clip()->name() : ""});
        });
        // Virtual, and called from SetUp rather than a constructor, so a subclass's override is
        // the one that runs.
        startScanning();
        // A fatal failure here makes gtest skip the test body, so tests may use the manager's
        // instance without checking it first.
        ASSERT_TRUE(App::DinosaurManager::instance);
        // Drops whatever sounded during start-up, leaving the list to the test's own actions.
        started.clear();
    }
    // The scan: the main logic manager makes the dinosaurs' manager from the catalog.
    virtual void startScanning() {
        main = Com::Ostrel::OstrelClientFrame::GameNode::CreateGameNode<Com::Ostrel::App::MainLogicManager>("MainLogicManager");
        main->Init();
        main->CreateContentManager();
        eng().runFor(1.1);  // the manager's first frame; recognition restarted
    }
    // Unsubscribes first, then resets the module's statics, and leaves the base class's teardown
    // for last. A static added to the module that outlives a scene needs its reset here too, or
    // one test's result would depend on the test before it.
    void TearDown() override {
        using namespace Com::Ostrel::App;
        engine::AudioSource::Started.remove(startedToken_);
        DinosaurTableData::ResetForRun();
        DinosaurBinderResource::ResetForRun();
        DinosaurManager::StartID = 1;
        UIDinosaur_Template::MyManager.reset();
        UIDinosaur_Template::uiName.reset();
        MagnifierTriggerName::triggerName.clear();
        MainSceneTest::TearDown();
    }

    // Writes a file below the built-in resource folder, creating subfolders as needed and
    // replacing a file of the same path.
    void save(const std::string& path, const std::string& text) {
        const fs::path p = builtin_ / path;
        fs::create_directories(p.parent_path());
        // Binary mode keeps the bytes as given on each platform. The stream is a temporary, so the
        // file is flushed and closed by the end of this statement.
        std::ofstream(p, std::ios::binary) << text;
    }
    void saveBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
        const fs::path p = builtin_ / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A sound of `seconds` under "Audio/".
    void sound(const std::string& name, double seconds) {
        // Mono 16-bit samples at 22050 a second: 3.0 seconds make 66150 samples, and 0.0 makes a
        // file that exists but holds none.
        enginetest::saveAudio(builtin_ / ("Audio/" + name + ".wav"),
                              enginetest::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, enginetest::tone(1, 22050, seconds)));
    }

    void writeTemplates() {
        // Bones boxes: a flat collider the camera's ray meets, the named parts, one child per
        // trigger point (kept at this place unless the row moves it), the magnifier's holder
        // turned so that its height points up out of the box.
        const std::string parts = R"("components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 0]}}],
            "children": [{"name": "BodyMapPos"}, {"name": "BonesMapPos", "children": [{"name": "BonesMap"}]},
                         {"name": "MagnifiePos", "transform": {"rotation": [90, 0, 0]}},
                         {"name": "headpos", "transform": {"position": [0.45, 0.45, 0.1]}}, {"name": "legpos"},
                         {"name": "tailpos", "transform": {"position": [-0.45, 0.45, 0.1]}}, {"name": "armpos"},
                         {"name": "leftpos"}, {"name": "toothpos"})";
        // The shared text stops inside the children array, so each user has to close the array and
        // the object itself.
        save("DinosaurBox1.json", R"({"name": "box1", )" + parts + "]}");
        // Same parts plus one extra child. Finding SecondLayout is how a test tells that a type 2
        // row got this template.
        save("DinosaurBox1_02.json", R"({"name": "box1_02", )" + parts + R"(, {"name": "SecondLayout"}]})");
        save("Magnifier.json", R"({"name": "Magnifier", "components": [{"type": "MagnifierLens"}], "children": [{"name": "LensCamera"}]})");
        // The odd place and scale are there to be overridden. Row 11 gives a position and a scale
        // but no rotation, so a test can see 1,2,3 become 0,0,0.5 and 4 become 2.
        save("DinosaurBox2.json", R"({"name": "box2", "children": [{"name": "modelPos", "transform": {"position": [1, 2, 3], "rotation": [0, 0, 0], "scale": [4, 4, 4]}}, {"name": "landPos"}]})");
        save("body_model.json", R"({"name": "body"})");
        // The dinosaurs: the tyrannosaur's clips carry its sounds; the others' bools.
        save("bwl_animator.json", R"({"default": "idle",
            "states": [{"name": "idle", "length": 2, "loop": true},
                       {"name": "walking", "clip": "S_DH_BaWangLong_XingZou", "length": 4.5, "loop": true},
                       {"name": "eating", "clip": "S_DH_BaWangLong_MiShi", "length": 4.2},
                       {"name": "growl", "clip": "S_DH_BaWangLong_KaiJu", "length": 1.5}],
            "bools": ["walk"], "triggers": ["eat"],
            "transitions": [{"from": "idle", "to": "walking", "bool": "walk", "duration": 0},
                            {"from": "walking", "to": "idle", "bool": "walk", "value": false, "duration": 0},
                            {"from": "idle", "to": "eating", "trigger": "eat", "duration": 0},
                            {"from": "eating", "to": "idle", "duration": 0}]})");
        // It has no transitions, so setting either bool leaves the animator in Idle; only the
        // parameters matter here.
        save("kl_animator.json", R"({"default": "Idle", "states": [{"name": "Idle", "length": 2, "loop": true}], "bools": ["walk", "eat"]})");
        save("hit_animator.json", R"({"default": "wait", "states": [{"name": "wait", "length": 1, "loop": true}], "triggers": ["start", "hit", "hited", "end"]})");
        save("bwl_model.json", R"({"name": "bwl", "components": [{"type": "Animator", "fields": {"controller": "bwl_animator"}}]})");
        save("kl_model.json", R"({"name": "kl", "components": [{"type": "Animator", "fields": {"controller": "kl_animator"}}]})");
        // The meat starts hidden and the plant shown, unlike the other lands, where Tree and Plant
        // both start hidden.
        save("bwl_land.json", R"({"name": "land", "children": [{"name": "meat", "active": false}, {"name": "plant"}]})");
        save("jl_land.json", R"({"name": "land", "children": [{"name": "Tree", "active": false}, {"name": "Plant", "active": false}]})");
        save("wl_land.json", R"({"name": "land", "children": [{"name": "Tree", "active": false}, {"name": "Plant", "active": false},
            {"name": "WLsmallIdle"}, {"name": "WLsmallWalk", "active": false}]})");
        const std::string hit = R"("components": [{"type": "Animator", "fields": {"controller": "hit_animator"}}])";
        // Land1 starts shown and Land2 hidden. The two hit nodes each carry their own Animator on
        // the same controller.
        save("sjl_land.json", R"({"name": "land", "children": [
            {"name": "Land1", "children": [{"name": "Tree", "active": false}, {"name": "Plant", "active": false}]},
            {"name": "Land2", "active": false, "children": [{"name": "SJLHit", )" + hit + R"(}, {"name": "BWL_Hit", )" + hit + "}]}]}");
    }

    void writeMedia() {
        // The names are composed from table values: the image "tyranno" gives
        // "tyrannoBonesTexture", and a button's textname "eat" gives "eat" at rest and "eatClick"
        // when pressed. The pictures share the same bytes, so tests tell them apart by name.
        for (const char* picture : {"tyrannoBonesTexture", "triceraBonesTexture", "eat", "eatClick", "walk", "walkClick", "env", "envClick"}) {
            saveBytes("UIIcon/" + std::string(picture) + ".png", enginetest::testPng());
        }
        // The opening test brackets this length: not over after about 2.9 seconds, over after
        // about 3.1. Changing it breaks those waits.
        sound("tyranno_intro", 3.0);
        sound("tricera_intro", 0.0);
        sound("head_sound", 1.0);
        sound("tail_sound", 1.2);
        sound("living_intro", 2.0);
        sound("Audio_KL_Explore", 1.0);
        // The behaviours' narrations and effects, with lengths the tests time against.
        sound("Audio_JL_EatIntro", 5.0);
        sound("Audio_JL_WalkIntro", 3.0);
        sound("Audio_JL_EnvirIntro", 2.0);
        sound("Audio_WL_EatIntro", 1.0);
        sound("Audio_WL_WalkIntro", 3.0);
        sound("Audio_WL_EnvirIntro", 2.0);
        sound("Audio_SJL_EatIntro", 3.0);
        sound("Audio_SJL_EnvirIntro", 2.0);
        sound("Audio_SJL_EnemyIntro", 6.0);
        sound("Audio_BWL_EatIntro", 4.0);
        sound("Audio_BWL_WalkIntro", 4.0);
        sound("Audio_BWL_EnvirIntro", 2.0);
        for (const char* effect : {"Effect_JL_Walk", "Effect_WL_Walk", "Effect_BWL_Walk", "Effect_BWL_Eat", "Effect_BWL_Growl",
                                   "Effect_SJL_Hit", "Effect_SJL_Attack"}) {
            sound(effect, 0.3);
        }
    }

    void writeTables() {
        table("menu", R"(<info id="1" name="恐龙盒子" groupids="1"/>)");
        // The id answers the menu row's groupids, and logicScene names the manager template.
        table("contentgroup", R"(<info id="1" name="DinosaurBox" logicScene="DinosaurManager"/>)");
        std::string infos;
        int id = 301;
        // The order fixes the ids: tyranno is 301 with product 1001, and nolive, third, is 303
        // with product 1003. Tests expect those ids in the reports, so new keys belong at the end.
        for (const char* key : {"tyranno", "tricera", "nolive", "stego", "brachio", "oddity"}) {
            infos += "<info id=\"" + std::to_string(id) + "\" group=\"1\" name=\"" + key + "\" targetfile=\"png\" type=\"image\" productId=\"" +
                     std::to_string(id + 700) + "\" productName=\"恐龙盒子·" + key + "\"/>";
            ++id;
        }
        table("displayinfo_dinosaurbox", infos);
        // Rows differ to cover cases: types 0, 1 and 2, one to three trigger points or none, and a
        // soundname that is empty or absent. The ghost row has no entry among the catalog keys
        // above, so the tracker has no anchor for it.
        table("dinosaurbox1", R"(
            <info id="1" name="tyranno" modelname="body_model" bonesname="bones" image="tyranno" introtxt="霸王龙的身体" soundname="tyranno_intro" type="1"
                  headpos="0.3,-0.2,0.1" legpos="0,0.25,0.1" tailpos="-0.3,0.1,0.1"/>
            <info id="2" name="tricera" modelname="body_model" image="tricera" introtxt="三角龙" soundname="tricera_intro" type="2" headpos="0.2,0,0.1"/>
            <info id="3" name="nolive" modelname="body_model" image="tyranno" soundname="" type="0" headpos="0,0,0.1"/>
            <info id="4" name="stego" modelname="body_model" image="tyranno" type="1"/>
            <info id="5" name="brachio" modelname="body_model" image="tyranno" type="1"/>
            <info id="6" name="oddity" modelname="body_model" image="tyranno" type="1"/>
            <info id="7" name="ghost" modelname="body_model" image="tyranno" type="1"/>)");
        // Rows pair with the bones rows by name, not by id. There is no nolive row, which gives a
        // stage 2 box with nothing living to show, and the controllername of row 16 names no
        // existing behaviour.
        table("dinosaurbox2", R"(
            <info id="11" name="tyranno" modelname="bwl_model" landname="bwl_land" controllername="DisplayDinosaurBox2BWL" introtxt="霸王龙来了" soundname="living_intro"
                  modelpos="0,0,0.5" modelscale="2,2,2"/>
            <info id="12" name="tricera" modelname="kl_model" landname="sjl_land" controllername="DisplayDinosaurBox2SJL" soundname="living_intro"/>
            <info id="14" name="stego" modelname="kl_model" landname="jl_land" controllername="DisplayDinosaurBox2JL" soundname="living_intro"/>
            <info id="15" name="brachio" modelname="kl_model" landname="wl_land" controllername="DisplayDinosaurBox2WL" soundname="living_intro"/>
            <info id="16" name="oddity" modelname="kl_model" landname="jl_land" controllername="DisplayDinosaurBox2Nonsense" introtxt="怪龙" soundname="living_intro"/>)");
        // Here targetid is the id of a bones row. Row 3 repeats the pair of target 1 and headpos,
        // so it is logged and row 1 stays. The legpos of target 1 has no row, which makes it a
        // silent point.
        table("dinosaurvoice", R"(
            <info id="1" targetid="1" pos="headpos" soundname="head_sound" message="这是霸王龙的头" animatorstate="roar"/>
            <info id="2" targetid="1" pos="tailpos" soundname="tail_sound" message="这是霸王龙的尾巴"/>
            <info id="3" targetid="1" pos="headpos" soundname="tail_sound" message="第二个头"/>
            <info id="4" targetid="2" pos="headpos" soundname="head_sound" message="三角龙的头"/>)");
        std::string buttons;
        id = 1;
        // These are ids of living rows. Five targets with three buttons each take the ids 1 to 15.
        for (int target : {11, 12, 14, 15, 16}) {
            // The columns are buttontype, textname and typename. Only target 12 has
            // AnimActionEnemy; on tyranno, AnimActionDance names no action, so pressing it is
            // logged as invalid.
            const char* rows[][3] = {{"AnimButton1", "eat", "AnimActionEat"}, {"AnimButton2", "walk", "AnimActionWalk"},
                                     {"AnimButton3", "env", target == 12 ? "AnimActionEnemy" : "AnimActionDance"}};
            for (const auto& row : rows) {
                buttons += "<info id=\"" + std::to_string(id++) + "\" targetid=\"" + std::to_string(target) + "\" buttontype=\"" + row[0] +
                           "\" textname=\"" + row[1] + "\" typename=\"" + row[2] + "\"/>";
            }
        }
        // Repeats target 11 with AnimButton1, which already has "eat", so the first row is kept.
        // The id 99 lies outside 1 to 15, so only the pair is a duplicate.
        buttons += R"(<info id="99" targetid="11" buttontype="AnimButton1" textname="walk" typename="AnimActionWalk"/>)";
        table("dinosaurbox2button", buttons);
    }

    engine::ar::ArSession* session() { return engine::ar::ArSystem::current().session(); }
    // Runs one frame so that the module has handled the event on return. A failed assertion leaves
    // only this helper, and the calling test goes on.
    void found(const std::string& name, const glm::mat4& pose = engine::ar::facingPose()) {
        ASSERT_TRUE(session()->scripted().found(name, pose));
        eng().runFrame();
    }
    void lost(const std::string& name) {
        ASSERT_TRUE(session()->scripted().lost(name));
        eng().runFrame();
    }
    // The camera looking at point (x, z) of the box's picture (target space) from `distance`.
    static glm::mat4 lookingAt(float x, float z, float distance = 0.8f) {
        // The pose is the picture's as the camera sees it, hence the negated signs: to look at
        // (0.3, 0.2) from 0.8, the picture moves to (-0.3, -0.2, -0.8).
        return *engine::ar::ScriptedTrackingBackend::poseFromText(std::to_string(-x) + "," + std::to_string(-z) + "," +
                                                                 std::to_string(-distance));
    }

    Com::Ostrel::App::DisplayDinosaur* display() { return Com::Ostrel::App::DisplayDinosaur::Instance.get(); }
    // Null until a found box has opened the window, and again once the window is destroyed. A
    // closed window can still exist, so tests also check active().
    Com::Ostrel::App::UIDinosaur_Template* window() { return Com::Ostrel::App::UIDinosaur_Template::Instance.get(); }
    Com::Ostrel::App::DisplayDinosaurBox1* box1(const std::string& name) {
        // Null both when there is no display and when no bones box of that name is open, so a test
        // can check for absence directly.
        auto* b = display() ? display()->dinosaurBoxs.get(name) : nullptr;
        return b ? b->get() : nullptr;
    }
    Com::Ostrel::App::DisplayDinosaurBox2* box2(const std::string& name) {
        auto* b = display() ? display()->dinosaurBox2s.get(name) : nullptr;
        return b ? b->get() : nullptr;
    }
    // Dereferences the instance unchecked, so it is meant for use after SetUp has started the
    // scene.
    static Com::Ostrel::WebARLogicFrame::AudioAnimatorController& audio() {
        return *Com::Ostrel::WebARLogicFrame::AudioAnimatorController::Instance;
    }
    // Returns the clip's name, or an empty string when the channel is missing, silent or without a
    // clip.
    static std::string playing(const engine::Ref<engine::AudioSource>& channel) {
        if (!channel || !channel->isPlaying() || !channel->clip()) return "";
        return channel->clip()->name();
    }
    // The start times of a clip, in order.
    std::vector<double> startsOf(const std::string& clip) const {
        std::vector<double> at;
        for (const auto& s : started) {
            if (s.clip == clip) at.push_back(s.at);
        }
        return at;
    }

    fs::path builtin_;
    // Set by startScanning and null before it; an override has to set it too if its tests use it.
    Com::Ostrel::App::MainLogicManager* main = nullptr;
    // Appended to as sounds start, so it is in time order. Tests clear it before the part they
    // measure.
    std::vector<Started> started;
    engine::Action<engine::AudioSource&>::Token startedToken_{};
};

}  // namespace apptest
