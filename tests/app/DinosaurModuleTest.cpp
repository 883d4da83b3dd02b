// The dinosaur boxes' module: the tables with their filed rows and the index that follows
// them, the found and lost rules, the bones box with its opening, magnifier and trigger
// points, the living box, the stage switch, the window (captions, hand hint, jump buttons,
// action strip) and the mends: the camera's mask restored, a stage-2 box without a living row,
// captions after the window, behaviours that do not exist.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "app/modules/dinosaur/DisplayDinosaurBox1.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2BWL.h"
#include "app/modules/dinosaur/DisplayDinosaurController.h"
#include "app/modules/dinosaur/DisplayDinosaurManager.h"
#include "app/modules/dinosaur/ListenFloatValue.h"
#include "app/modules/dinosaur/MagnifMsgListener.h"
#include "app/modules/dinosaur/MagnifierController.h"
#include "app/windows/UIScan.h"
#include "engine/ar/ArTracker.h"
#include "clientframe/ui/GeneralUIIcon.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LayerMask.h"
#include "engine/ui/Text.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/tracker/OperationalARModel.h"
#include "tests/app/DinosaurModuleFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

bool near(const glm::vec3& a, const glm::vec3& b, float e = 1e-3f) { return glm::all(glm::epsilonEqual(a, b, e)); }

// The same rotation, whichever Euler angles read it.
bool sameTurn(const glm::vec3& euler, const glm::vec3& expected) {
    const glm::quat a = engine::eulerToQuat(euler), b = engine::eulerToQuat(expected);
    return near(a * glm::vec3(1, 0, 0), b * glm::vec3(1, 0, 0)) && near(a * glm::vec3(0, 1, 0), b * glm::vec3(0, 1, 0));
}

// The error lines of a capture, one a line.
std::string errors(const engine::LogCapture& log) {
    std::string out;
    for (const auto& line : log.lines()) {
        if (line.level == LogLevel::Error) out += line.text + "\n";
    }
    return out;
}

int mapBit() { return 1 << engine::LayerMask::NameToLayer("Map"); }

std::string caption(UIDinosaur_Template* w) {
    auto* t = w && w->TextInfo ? w->TextInfo->sceneObject().getComponent<engine::Text>() : nullptr;
    return t ? t->text : "";
}

std::string iconOf(UIScanIntroButtonController* strip, const char* button) {
    auto* node = strip ? (*strip)[button] : nullptr;
    auto* icon = node ? node->sceneObject().getComponent<Com::Ostrel::OstrelClientFrame::GeneralUIIcon>() : nullptr;
    return icon ? icon->iconid : "";
}

// ---------------------------------------------------------------- tables and index

TEST_F(DinosaurModuleTest, TheFourTablesFileTheirRowsAndTheFirstOfADuplicateWins) {
    const DinosaurTableData& t = DinosaurTableData::Instance();
    ASSERT_TRUE(t.DisplayDinosaurBox1Tablehash && t.DisplayDinosaurBox2Tablehash && t.DisplayDinosaurVoiceTablehash &&
                t.DisplayDinosaurBox2ButtonTablehash);
    const auto tyranno = t.box1Row(1);
    ASSERT_TRUE(tyranno);
    EXPECT_EQ(tyranno->stringParamDic.size(), 3u) << "the free-text columns the row has";
    ASSERT_EQ(tyranno->TriggerPoints.size(), 3u);
    EXPECT_EQ(tyranno->TriggerPoints.begin()->first, "headpos") << "in the column list's order";
    EXPECT_TRUE(near(tyranno->TriggerPoints.at("tailpos"), {-0.3f, 0.1f, 0.1f}));
    EXPECT_TRUE(near(t.box2Row(11)->modelTransformInfo.at("modelscale"), glm::vec3(2.0f)));
    EXPECT_FALSE(t.box2Row(11)->modelTransformInfo.contains("modelrotate"));

    // Filed by target row and point: the second "headpos" of row 1 is logged and left out.
    const auto view = DisplayDinosaurManager::Instance().GetDinosaurDataByName("tyranno");
    ASSERT_TRUE(view);
    ASSERT_NE(view->GetPointData("headpos"), nullptr);
    EXPECT_EQ(*view->GetPointData("headpos")->get("soundname"), "head_sound");
    EXPECT_EQ(view->GetPointData("legpos"), nullptr);
    EXPECT_GE(log_.count("目标：1，检测到重复的pos字段：headpos"), 1u);
    const auto living = DisplayDinosaurManager::Instance().GetDinosaurData2ByName("tyranno");
    ASSERT_TRUE(living);
    EXPECT_EQ(living->GetButtonTextName("AnimButton1"), "eat") << "the first row of the pair";
    EXPECT_EQ(living->GetButtonTypeName("AnimButton3"), "AnimActionDance");
    EXPECT_GE(log_.count("目标：11，检测到重复的buttontype字段：AnimButton1"), 1u);

    // Loaded again, nothing is filed twice.
    const std::size_t duplicates = log_.count("检测到重复的pos字段");
    DinosaurTableData::Instance().initTableData();
    EXPECT_EQ(log_.count("检测到重复的pos字段"), duplicates + 1) << "the same one duplicate, not the whole table";
    EXPECT_EQ(DisplayDinosaurVoiceTable::BinderTables.at(1).size(), 2u);
}

TEST_F(DinosaurModuleTest, AFailingTableKeepsTheTablesBeforeItAndFilesNothingOfItsOwn) {
    table("dinosaurvoice", R"(<info id="1" targetid="1" pos="headpos" soundname="a"/><info id="1" targetid="1" pos="tailpos"/>)");
    DinosaurTableData::Instance().initTableData();
    EXPECT_TRUE(log_.contains(LogLevel::Error, "装载表数据出错，检查XML数据表结构存在问题"));
    const DinosaurTableData& t = DinosaurTableData::Instance();
    EXPECT_TRUE(t.DisplayDinosaurBox1Tablehash && t.DisplayDinosaurBox2Tablehash) << "loaded before the failure";
    EXPECT_TRUE(DisplayDinosaurVoiceTable::BinderTables.empty());
    EXPECT_TRUE(DisplayDinosaurBox2ButtonTable::BinderTables.empty()) << "not loaded after it";
    EXPECT_TRUE(DisplayDinosaurManager::Instance().GetDinosaurDataByName("tyranno")) << "the index follows what loaded";
}

// Asked for before the tables load, the index used to stay empty for the run; it follows the
// tables now.
TEST_F(DinosaurModuleTest, TheIndexAskedForBeforeTheTablesLoadFollowsThemOnceTheyDo) {
    DinosaurTableData::ResetForRun();
    EXPECT_FALSE(DisplayDinosaurManager::Instance().GetDinosaurDataByName("tyranno"));
    EXPECT_FALSE(DisplayDinosaurManager::Instance().dinosaurBox1Datas) << "absent before the tables";
    DinosaurTableData::Instance().initTableData();
    const auto view = DisplayDinosaurManager::Instance().GetDinosaurDataByName("tyranno");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->id, 1);
    ASSERT_TRUE(DisplayDinosaurManager::Instance().dinosaurBox2Datas);
    EXPECT_EQ(DisplayDinosaurManager::Instance().dinosaurBox2Datas->front()->id, 11) << "ascending id";
    found("tyranno");
    EXPECT_TRUE(box1("tyranno"));
}

// ---------------------------------------------------------------- found and lost

TEST_F(DinosaurModuleTest, AFoundBoxOpensTheBonesBoxOfStageOneWithTheWindowAndIsReported) {
    engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);
    camera->cullingMask = ~0x10;  // the session's own mask, to be given back
    found("tyranno");
    ASSERT_TRUE(AppData::isTracking);
    EXPECT_EQ(DinosaurManager::instance->NowTargetKey, "tyranno");
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->active());
    DisplayDinosaurBox1* box = box1("tyranno");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->name(), "tyranno");
    EXPECT_EQ(box->transform().parent(), nullptr) << "detached: in the world";
    EXPECT_TRUE(sameTurn(box->transform().localEulerAngles(), {-90, 0, 0}));
    EXPECT_EQ(camera->cullingMask, ~mapBit()) << "replaced: every layer but the bones";
    EXPECT_EQ(log_.count("发送埋点：301：tyranno"), 1u);
    EXPECT_TRUE(UIScan::Instance->backButton->active());
    // The points the row gives are placed; the others keep the template's places.
    EXPECT_TRUE(near(box->require("headpos")->transform().localPosition(), {0.3f, -0.2f, 0.1f}));
    EXPECT_TRUE(near(box->require("armpos")->transform().localPosition(), {0, 0, 0}));
    EXPECT_EQ(box->triggers.size(), 3u);

    // While it shows, every other box is ignored; a lost box leaves it as it is.
    found("tricera");
    EXPECT_FALSE(box1("tricera"));
    lost("tyranno");
    EXPECT_FALSE(DinosaurManager::instance->NowTargetKey);
    EXPECT_EQ(box1("tyranno"), box);
    EXPECT_TRUE(window()->active());

    // The back button closes all and gives the camera its mask back.
    UIScan::clickARButtonHandle();
    eng().runFrame();
    EXPECT_FALSE(box1("tyranno"));
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(camera->cullingMask, ~0x10);
    EXPECT_EQ(errors(log_), "");
}

TEST_F(DinosaurModuleTest, KeysWithoutAnAnchorOrOfAnotherModuleOpenNothing) {
    // A bones row, but no catalog target: the tracker has no anchor for it.
    DinosaurManager::instance->OnImageFoundHandle("ghost");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "检测到未实现的识别图ghost"));
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(DinosaurManager::instance->NowTargetKey);
    // Another module's key is silently not the dinosaurs'.
    const std::size_t lines = log_.lines().size();
    DinosaurManager::instance->OnImageFoundHandle("tiger");
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(log_.lines().size(), lines);
    EXPECT_FALSE(window());
}

TEST_F(DinosaurModuleTest, AttachedBoxesFollowTheirAnchorsAndCloseWhenLost) {
    DinosaurManager::instance->isDivorceding = false;
    found("tyranno");
    DisplayDinosaurBox1* box = box1("tyranno");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->transform().parent(), &main->ostrelARTracker->anchor("tyranno")->transform());
    lost("tyranno");
    EXPECT_FALSE(box1("tyranno"));
    EXPECT_FALSE(window() && window()->active());
    EXPECT_EQ(engine::Camera::main()->cullingMask, -1) << "the last bones box closed by name";
}

TEST_F(DinosaurModuleTest, ABoxOpensOnceANameThatIsNotOpenClosesNothing) {
    found("tyranno");
    EXPECT_EQ(display()->CreateDinosaurBox1ByName("tyranno", nullptr), nullptr);
    EXPECT_EQ(log_.count("已经创建tyranno这个龙,请不要重复创建"), 1u);
    EXPECT_TRUE(box1("tyranno"));
    display()->DestroyDinosaurBox2ByName("tyranno");
    display()->DestroyDinosaurBox1ByName("stego");
    EXPECT_EQ(log_.count("不存在tyranno这个龙,请检查"), 1u);
    EXPECT_EQ(log_.count("不存在stego这个龙,请检查"), 1u);
    // Two bones boxes: the mask comes back with the last.
    ASSERT_NE(display()->CreateDinosaurBox1ByName("tricera", nullptr), nullptr);
    EXPECT_TRUE(display()->dinosaurBoxs.at("tricera")->require("SecondLayout")) << "type 2: the second layout";
    display()->DestroyDinosaurBox1ByName("tyranno");
    EXPECT_EQ(engine::Camera::main()->cullingMask, ~mapBit());
    display()->DestroyDinosaurBox1ByName("tricera");
    EXPECT_EQ(engine::Camera::main()->cullingMask, -1);
    // Closing all with nothing open still closes the window and the flag.
    AppData::isTracking = true;
    display()->DestroyDinosaurAll();
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(window() && window()->active());
}

// ---------------------------------------------------------------- the bones box

TEST_F(DinosaurModuleTest, TheOpeningShowsTheBodyThenTheBonesWithTheMagnifierGlidingToTheCentre) {
    int moveEnds = 0;
    const auto token = MagnifMsgListener::Instance().AddEventListener(MagnifCode::Magnif_CODE_MoveEnd, [&] { ++moveEnds; });
    found("tyranno");
    DisplayDinosaurBox1* box = box1("tyranno");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(playing(audio().VoiceOverAudio), "tyranno_intro");
    eng().runFrame();
    EXPECT_TRUE(box->BodyMapPos->active());
    EXPECT_FALSE(box->BonesMapPos->active());
    EXPECT_FALSE(box->magnifier->active());
    ASSERT_EQ(box->BodyMapPos->transform().childCount(), 1);
    auto* body = box->BodyMapPos->transform().getChild(0)->sceneObject().getComponent<Com::Ostrel::WebARLogicFrame::OperationalARModel>();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isOpenFresh || body->isOpenScale || body->isOpenRotateX || body->isOpenRotateWorldY);
    auto* bones = box->BonesMapPos->require("BonesMap")->sceneObject().getComponent<engine::SpriteRenderer>();
    ASSERT_TRUE(bones && bones->sprite());
    EXPECT_EQ(bones->sprite()->name(), "tyrannoBonesTexture");
    auto* controller = box->sceneObject().getComponent<DisplayDinosaurController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->BonesMapPos(), box->BonesMapPos.get());

    // The narration is 3 s: then the bones, the magnifier and the exploring narration.
    eng().runFor(2.9);
    EXPECT_FALSE(box->isPlayedOver);
    eng().runFor(0.2);
    EXPECT_TRUE(box->isPlayedOver);
    EXPECT_TRUE(controller->isPlayedOver());
    EXPECT_NE(caption(window()).find("霸王龙的身体"), std::string::npos) << "typed out with the narration: " << caption(window());
    EXPECT_EQ(playing(audio().VoiceOverAudio), "Audio_KL_Explore");
    eng().runFrame();
    EXPECT_FALSE(box->BodyMapPos->active());
    EXPECT_TRUE(box->BonesMapPos->active());
    EXPECT_TRUE(box->magnifier->active());
    EXPECT_NEAR(box->magnifier->transform().localPosition().y, MagnifierController::kHeight, 1e-4f);

    // The glide takes 5 s to where the camera looks (the box's centre), at its height.
    eng().runFor(4.8);
    EXPECT_FALSE(box->magnifier->isFollow);
    EXPECT_EQ(moveEnds, 0);
    EXPECT_FALSE(window()->HandHit->active());
    eng().runFor(0.3);
    EXPECT_TRUE(box->magnifier->isFollow);
    EXPECT_EQ(moveEnds, 1);
    EXPECT_TRUE(near(box->magnifier->transform().position(), {0, MagnifierController::kHeight, 0}, 2e-3f))
        << box->magnifier->transform().position().x << "," << box->magnifier->transform().position().z;
    // The hand hint 5 s after the bones came, for 5 s; the lens camera sees the bones only.
    EXPECT_TRUE(window()->HandHit->active());
    eng().runFor(5.1);
    EXPECT_FALSE(window()->HandHit->active());
    engine::SceneObject* lens = box->magnifier->requireObject("LensCamera");
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->getComponent<engine::Camera>()->cullingMask, mapBit());
    EXPECT_EQ(bones->sharedMaterial()->shader, "Unlit/Reveal");
    MagnifMsgListener::Instance().RemoveEventListener(MagnifCode::Magnif_CODE_MoveEnd, token);
}

TEST_F(DinosaurModuleTest, APointIsNarratedWhenTheMagnifierReachesItAndNotAgainUntilAnotherCameBetween) {
    found("tyranno");
    eng().runFor(3.2 + 5.2);  // the opening, then the glide
    DisplayDinosaurBox1* box = box1("tyranno");
    ASSERT_TRUE(box && box->magnifier->isFollow);
    started.clear();
    // The head lies at (0.3, -0.2) in the box, (0.3, 0.2) on the picture.
    const auto look = [&](float x, float z) {
        ASSERT_TRUE(session()->scripted().found("tyranno", lookingAt(x, z)));
        eng().runFrames(2);
    };
    look(0.3f, 0.2f);
    EXPECT_TRUE(log_.contains(LogLevel::Info, "当前进入触发点为:headpos"));
    EXPECT_EQ(MagnifierTriggerName::triggerName, "headpos");
    EXPECT_EQ(playing(audio().VoiceOverAudio), "head_sound");
    eng().runFor(1.0);
    EXPECT_NE(caption(window()).find("这是霸王龙的头"), std::string::npos) << "its caption, typed out with it";
    look(0.0f, 0.0f);
    look(0.3f, 0.2f);
    EXPECT_EQ(startsOf("head_sound").size(), 1u) << "back onto the same point: once";
    look(-0.3f, -0.1f);  // the tail
    look(0.3f, 0.2f);
    EXPECT_EQ(startsOf("tail_sound").size(), 1u);
    EXPECT_EQ(startsOf("head_sound").size(), 2u);
    // The leg has no narration: reached, logged, silent.
    started.clear();
    look(0.0f, -0.25f);
    EXPECT_EQ(box->magnifier->currentTrigger, "legpos");
    EXPECT_TRUE(started.empty());
}

// A point exactly 0.04 away does not fire; 0.0399 away it does (a magnifier and a point at
// the scene's root, so that the distances are exact).
TEST_F(DinosaurModuleTest, APointFiresStrictlyInsideTheTriggerDistance) {
    auto* m = GameNode::CreateGameNode<MagnifierController>("Magnifier");
    auto* point = engine::SceneObject::create("headpos");
    m->triggerPoints.insert_or_assign("headpos", engine::Ref<engine::Transform>(&point->transform()));
    int points = 0;
    const auto token = MagnifMsgListener::Instance().AddEventListener(MagnifCode::Magnif_CODE_POINT, [&] { ++points; });
    struct Case {
        float offset;
        int fires;
    };
    for (const Case c : {Case{MagnifierController::kTriggerDistance, 0}, Case{0.0399f, 1}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.offset);
        m->currentTrigger.reset();
        points = 0;
        m->transform().position({c.offset, 0, 0});
        m->CheckTriggerPoints();
        EXPECT_EQ(points, c.fires);
    }
    MagnifMsgListener::Instance().RemoveEventListener(MagnifCode::Magnif_CODE_POINT, token);
}

TEST_F(DinosaurModuleTest, AnEmptyOpeningSoundGoesStraightToExploring) {
    found("nolive");
    eng().runFrames(2);
    EXPECT_TRUE(box1("nolive")->isPlayedOver);
    EXPECT_EQ(playing(audio().VoiceOverAudio), "Audio_KL_Explore");
}

// ---------------------------------------------------------------- stage 2 and the switch

TEST_F(DinosaurModuleTest, TheJumpButtonSwitchesTheStageAndTheNextFoundOpensTheLivingBox) {
    found("tyranno");
    EXPECT_TRUE(window()->JumpButtonRight->active());
    EXPECT_FALSE(window()->JumpButtonLeft->active()) << "stage 1: only the way to stage 2";
    ASSERT_TRUE(window()->JumpButtonRight);
    window()->JumpButton(window()->JumpButtonRight.get());
    EXPECT_EQ(DinosaurManager::StartID, 2) << errors(log_);
    EXPECT_FALSE(box1("tyranno"));
    EXPECT_FALSE(window() && window()->active());
    EXPECT_FALSE(AppData::isTracking);
    engine::ar::ImageTracker* tracker = main->ostrelARTracker->sceneObject().getComponentInChildren<engine::ar::ImageTracker>(true);
    ASSERT_NE(tracker, nullptr);
    EXPECT_FALSE(tracker->isOn()) << "image tracking stopped";
    // Started again on the next frame, the box still in view is found again: now its living box.
    eng().runFrames(3);
    EXPECT_TRUE(tracker->isOn());
    DisplayDinosaurBox2* box = box2("tyranno");
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box->transform().localScale().x, 0.05f, 1e-6f) << "type 1";
    EXPECT_TRUE(sameTurn(box->transform().localEulerAngles(), {0, -90, 90}));
    EXPECT_TRUE(window()->JumpButtonLeft->active());
    EXPECT_FALSE(window()->JumpButtonRight->active());
    // Built from its row: the anchor placed where the row says (the rest as the template has
    // it), the model and the land named after their templates, touch handling, the behaviour.
    GameNode* anchor = box->modelPos();
    EXPECT_TRUE(near(anchor->transform().localPosition(), {0, 0, 0.5f}));
    EXPECT_TRUE(near(anchor->transform().localScale(), glm::vec3(2)));
    ASSERT_TRUE(box->model && box->land);
    EXPECT_EQ(box->model->name(), "bwl_model");
    EXPECT_EQ(box->model->transform().parent(), &anchor->transform());
    EXPECT_EQ(box->land->transform().parent(), &box->landPos()->transform());
    EXPECT_NE(box->sceneObject().getComponent<Com::Ostrel::WebARLogicFrame::OperationalARModel>(), nullptr);
    EXPECT_TRUE(dynamic_cast<DisplayDinosaurBox2BWL*>(box->displayDinosaur.get()));
    EXPECT_EQ(playing(audio().VoiceOverAudio), "living_intro");
    // The strip slides in from 700 to -100 over 2 s.
    UIScanIntroButtonController* strip = window()->IntroButton.get();
    ASSERT_TRUE(strip && strip->active());
    EXPECT_GT(strip->rectTrans().anchoredPosition.x, 600.0f) << "off the screen, coming in";
    eng().runFor(2.1);
    EXPECT_NEAR(strip->rectTrans().anchoredPosition.x, -100.0f, 0.01f);
    // Back to stage 1 by the other button: the bones box again.
    tap("UIDinosaur_Template/JumpButtonLeft");
    eng().runFrames(2);
    EXPECT_EQ(DinosaurManager::StartID, 1);
    EXPECT_FALSE(box2("tyranno"));
    EXPECT_TRUE(box1("tyranno"));
    // A type 2 box is scaled 0.1 in stage 2.
    UIScan::clickARButtonHandle();
    lost("tyranno");
    DinosaurManager::StartID = 2;
    eng().runFor(1.1);
    found("tricera");
    ASSERT_TRUE(box2("tricera"));
    EXPECT_NEAR(box2("tricera")->transform().localScale().x, 0.1f, 1e-6f);
}

TEST_F(DinosaurModuleTest, TheActionStripRunsTheActionsAndHighlightsThePressedButton) {
    DinosaurManager::StartID = 2;
    found("tyranno");
    UIScanIntroButtonController* strip = window()->IntroButton.get();
    ASSERT_EQ(strip->buttonIcons.size(), 3u);
    eng().runFor(2.1);  // slid in
    EXPECT_EQ(iconOf(strip, "AnimButton1"), "eat");
    auto* bwl = dynamic_cast<DisplayDinosaurBox2BWL*>(box2("tyranno")->displayDinosaur.get());
    ASSERT_NE(bwl, nullptr);
    eng().runFrame();  // the behaviour's first frame
    tap("UIDinosaur_Template/IntroButton/AnimButton2");
    EXPECT_TRUE(bwl->walk.running());
    EXPECT_EQ(iconOf(strip, "AnimButton2"), "walkClick");
    EXPECT_EQ(iconOf(strip, "AnimButton1"), "eat");
    EXPECT_EQ(iconOf(strip, "AnimButton3"), "env");
    // A row naming no action: logged, nothing runs, the button is still highlighted.
    tap("UIDinosaur_Template/IntroButton/AnimButton3");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "无效的方法名AnimActionDance"));
    EXPECT_TRUE(bwl->walk.running());
    EXPECT_EQ(iconOf(strip, "AnimButton3"), "envClick");
    EXPECT_EQ(iconOf(strip, "AnimButton2"), "walk");
    // Closed, the strip is unbound and hidden.
    display()->DestroyDinosaurBox2ByName("tyranno");
    EXPECT_FALSE(strip->active());
    EXPECT_FALSE(strip->displayDinosaur);
    EXPECT_FALSE((*strip)["AnimButton1"]->UIbtn()->bindonClick);
}

// A behaviour class that does not exist leaves the box without one: it opens and narrates, and
// its buttons log and run nothing.
TEST_F(DinosaurModuleTest, ABehaviourThatDoesNotExistLeavesButtonsThatDoNothing) {
    DinosaurManager::StartID = 2;
    found("oddity");
    DisplayDinosaurBox2* box = box2("oddity");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->displayDinosaur);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "DisplayDinosaurBox2Nonsense"));
    EXPECT_EQ(playing(audio().VoiceOverAudio), "living_intro");
    eng().runFor(2.1);
    tap("UIDinosaur_Template/IntroButton/AnimButton1");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "无效的方法名AnimActionEat"));
    EXPECT_EQ(iconOf(window()->IntroButton.get(), "AnimButton1"), "eatClick");
}

// In stage 2 a box without a living row opens the window alone: it now says why, and the reset
// clears the found like any other.
TEST_F(DinosaurModuleTest, AStageTwoBoxWithoutALivingRowShowsAHintUntilTheReset) {
    DinosaurManager::StartID = 2;
    found("nolive");
    EXPECT_TRUE(AppData::isTracking);
    EXPECT_FALSE(box2("nolive"));
    ASSERT_TRUE(window() && window()->active());
    EXPECT_NE(caption(window()).find(UIDinosaur_Template::kNoLivingBoxText), std::string::npos);
    EXPECT_TRUE(window()->JumpButtonLeft->active()) << "the way back to its bones";
    EXPECT_EQ(log_.count("发送埋点：303：nolive"), 1u);
    found("tyranno");
    EXPECT_FALSE(box2("tyranno")) << "the found still stands";
    tap("backButton");
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(window() && window()->active());
}

// ---------------------------------------------------------------- the window

TEST_F(DinosaurModuleTest, ACaptionTypesOutAfterTheBulletHonouringItsTagsAndANewOneReplacesIt) {
    res->texthash.insert_or_assign("Dinosaur_JL_EatIntro", "剑龙吃<color=#FF0000>低矮</color>的植物");
    found("tyranno");
    UIDinosaur_Template* w = window();
    ASSERT_NE(w, nullptr);
    audio().CreateTextInfo("#Dinosaur_JL_EatIntro", 6.0f);
    const std::string whole = std::string(UIDinosaur_Template::kCaptionPrefix) + "剑龙吃<color=#FF0000>低矮</color>的植物";
    eng().runFrame();
    EXPECT_EQ(caption(w), "") << "nothing shown at the start";
    eng().runFor(6.0 * 2 / 10 + 0.01);  // 10 characters: the bullet, the space, eight more
    EXPECT_EQ(caption(w), std::string(UIDinosaur_Template::kCaptionPrefix)) << "the bullet in its colour, then the space";
    eng().runFor(6.0 * 4 / 10);
    EXPECT_EQ(caption(w), std::string(UIDinosaur_Template::kCaptionPrefix) + "剑龙吃<color=#FF0000>低</color>")
        << "a tag is no step, and the open one is closed";
    eng().runFor(3.0);
    EXPECT_EQ(caption(w), whole);
    // A new caption replaces the one typing at once; 0 s shows it whole.
    audio().CreateTextInfo("第一句很长很长", 10.0f);
    eng().runFor(1.0);
    audio().CreateTextInfo("第二句", 0.0f);
    EXPECT_EQ(caption(w), std::string(UIDinosaur_Template::kCaptionPrefix) + "第二句");
    eng().runFor(2.0);
    EXPECT_EQ(caption(w), std::string(UIDinosaur_Template::kCaptionPrefix) + "第二句");
    w->CleanTextInfo();
    EXPECT_EQ(caption(w), "");
}

// The caption callback holds the window by reference: once it is gone captions are dropped.
TEST_F(DinosaurModuleTest, CaptionsAfterTheWindowIsGoneAreDropped) {
    found("tyranno");
    ASSERT_TRUE(audio().TextInfoCall);
    engine::destroy(&window()->sceneObject());
    eng().runFrame();
    EXPECT_FALSE(window());
    audio().CreateTextInfo("没有窗口", 2.0f);
    eng().runFor(0.5);
    EXPECT_EQ(errors(log_), "");
}

// ---------------------------------------------------------------- the value watcher

TEST(ListenFloatValueTest, BandsAndSegmentsOfTwoNodes) {
    ListenFloatValue v;
    v.valueNumbers = engine::OrderedMap<int, float>{{1, 0.2f}, {2, 0.6f}};
    v.Interval = 0.05f;
    std::vector<std::string> calls;
    v.ValueChangeHandler = [&](float x) { calls.push_back("change " + std::to_string(x).substr(0, 4)); };
    v.EnterValueHandler = [&](int id) { calls.push_back("enter " + std::to_string(id)); };
    v.ExitValueHandler = [&] { calls.push_back("exit"); };
    v.EnterLastValueHandler = [&](int id) { calls.push_back("segment " + std::to_string(id)); };
    v.MyValue(0.21f);
    EXPECT_EQ(calls, (std::vector<std::string>{"change 0.21", "enter 1", "segment 1"}));
    EXPECT_NEAR(v.ratio, 0.025f, 1e-5f);
    calls.clear();
    v.MyValue(0.7f);
    EXPECT_EQ(calls, (std::vector<std::string>{"change 0.70", "exit", "segment 2"}));
    EXPECT_NEAR(v.ratio, 0.25f, 1e-5f);
    EXPECT_EQ(v.currentEnterNode, -1);
    calls.clear();
    v.MyValue(1.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"change 1.00"})) << "the last segment ends before 1";
    calls.clear();
    v.MyValue(1.0f);
    EXPECT_TRUE(calls.empty()) << "no change, nothing runs";
    ListenFloatValue none;
    engine::LogCapture log;
    none.MyValue(0.5f);
    EXPECT_TRUE(log.contains(LogLevel::Error, "所比较的字典为空"));
    EXPECT_EQ(none.MyValue(), 0.5f);
}

}  // namespace
}  // namespace apptest
