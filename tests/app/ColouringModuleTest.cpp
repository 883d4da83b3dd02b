// The colouring pages: the framing check's strict edges, what a found page opens, the frame's
// looks over time (red, green, 0.5 s later clear, 1 s later the capture at the end of that
// frame), the model wearing the page's colours, taps on its parts, the effects of each line,
// the shared colour material, the reset, and each way a page or its table can be wrong.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <glm/gtc/epsilon.hpp>

#include "app/colouring/AirPlaneScreenShot.h"
#include "app/colouring/Area.h"
#include "app/colouring/DinosaurScreenShot.h"
#include "app/colouring/EventHandler.h"
#include "app/colouring/OceanScreenShot.h"
#include "app/colouring/PageCorners.h"
#include "app/colouring/ScreenShotAssignment.h"
#include "app/windows/UIScan.h"
#include "engine/anim/Animator.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/ui/BoxCollider.h"
#include "logicframe/catalog/AppData.h"
#include "tests/app/ColouringFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::WebARLogicFrame::AppData;
using engine::LogLevel;

namespace apptest {
namespace {

bool near(const glm::vec3& a, const glm::vec3& b, float e = 1e-3f) { return glm::all(glm::epsilonEqual(a, b, e)); }

std::string joined(const engine::LogCapture& log) {
    std::string out;
    for (const auto& t : log.texts()) out += t + "\n";
    return out;
}

// The framing check on its own: the framing rectangle is the whole 100 × 200 screen; a page
// corner exactly on an edge counts as outside, one a little inside as inside.
TEST(PageInFrameTest, APageIsInViewOnlyWithEveryCornerStrictlyInside) {
    const ScreenCorners frame = ScreenCorners::centred({100, 200}, {100, 200});
    EXPECT_EQ(frame.TopLeft, glm::vec2(0, 200));
    EXPECT_EQ(frame.BottomRight, glm::vec2(100, 0));
    const ScreenCorners inside{{1, 199}, {1, 1}, {99, 199}, {99, 1}};
    EXPECT_TRUE(pageInFrame(inside, frame));
    struct Edge {
        const char* what;
        glm::vec2 ScreenCorners::*corner;
        glm::vec2 at;
    } edges[] = {
        {"top-left on the left edge", &ScreenCorners::TopLeft, {0, 199}},
        {"top-left on the top edge", &ScreenCorners::TopLeft, {1, 200}},
        {"bottom-left on the left edge", &ScreenCorners::BottomLeft, {0, 1}},
        {"bottom-left on the bottom edge", &ScreenCorners::BottomLeft, {1, 0}},
        {"top-right on the right edge", &ScreenCorners::TopRight, {100, 199}},
        {"top-right on the top edge", &ScreenCorners::TopRight, {99, 200}},
        {"bottom-right on the right edge", &ScreenCorners::BottomRight, {100, 1}},
        {"bottom-right on the bottom edge", &ScreenCorners::BottomRight, {99, 0}},
        {"top-left beyond the left edge", &ScreenCorners::TopLeft, {-40, 150}},
        {"a corner behind the camera", &ScreenCorners::BottomRight, {std::nanf(""), std::nanf("")}},
    };
    for (const Edge& e : edges) {
        ScreenCorners page = inside;
        page.*e.corner = e.at;
        EXPECT_FALSE(pageInFrame(page, frame)) << e.what;
    }
    // A framing rectangle smaller than the screen (scaled), centred.
    const ScreenCorners half = ScreenCorners::centred({100, 200}, {50, 100});
    EXPECT_EQ(half.TopLeft, glm::vec2(25, 150));
    EXPECT_EQ(half.BottomRight, glm::vec2(75, 50));
    EXPECT_FALSE(pageInFrame(inside, half));
}

TEST_F(ColouringTest, AFoundPageGetsItsFrameModelHolderAndCaptureComponent) {
    startScan();
    ASSERT_TRUE(ARTuTuLeAirPlaneManager::Instance);
    ASSERT_TRUE(ARTuTuLeAirPlaneManager::Instance->modelManager);
    EXPECT_TRUE(ARTuTuLeAirPlaneManager::Instance->isDivorceding);
    found("plane1");
    EXPECT_EQ(log_.count("风筝：识别到 plane1 识别图"), 1u) << joined(log_);
    ASSERT_TRUE(AppData::isTracking);
    auto* model = ARTuTuLeAirPlaneModel::Instance.get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->parentName, "ImageTarget-plane1");
    EXPECT_EQ(model->imageTarget.get(), anchor("plane1"));
    // World mode: the page stays at its anchor, unturned, where the corners are taken; the
    // camera moved to see it from above.
    EXPECT_TRUE(near(anchor("plane1")->transform().position(), glm::vec3(0.0f)));
    EXPECT_TRUE(near(anchor("plane1")->transform().eulerAngles(), glm::vec3(0.0f)));
    EXPECT_TRUE(near(engine::Camera::main()->transform().position(), {0, kPageDistance, 0}, 1e-2f));

    // The scan frame under the anchor: the plane primitive covering the page, with its check.
    engine::SceneObject* frame = frameOf("plane1");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(near(frame->transform().localScale(), {0.1f, 1.0f, 0.0705f}));
    EXPECT_TRUE(near(frame->transform().eulerAngles(), glm::vec3(0.0f))) << "flat in the world, like the page";
    EXPECT_NE(frame->getComponent<engine::BoxCollider>(), nullptr);
    Area* area = frame->getComponent<Area>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->tutuleType, TuTuLeType::AirPlane);
    EXPECT_EQ(area->Green_Mate->name(), "GreenAlpha");
    EXPECT_TRUE(near(glm::vec3(area->PlaneWH, 0), {0.5f, 0.3525f, 0})) << "the page measures 1 × 0.705";

    // The model in its holder, turned (90, 0, 0) at the origin; its body lies flat.
    engine::SceneObject* holder = model->parentPrefab.get();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->name(), "AipPlaneParent");
    EXPECT_EQ(holder->transform().parent(), nullptr);
    EXPECT_TRUE(near(holder->transform().localEulerAngles(), {90, 0, 0}));
    engine::SceneObject* shown = &model->trackerModel("plane1")->sceneObject();
    EXPECT_EQ(shown->name(), "plane_model");
    EXPECT_EQ(shown->transform().parent(), &holder->transform());
    EXPECT_TRUE(near(shown->transform().find("Inner/Body")->eulerAngles(), glm::vec3(0.0f)));

    // The capture component on the anchor, filled from the row with the model's own parts.
    auto* capture = anchor("plane1")->getComponent<AirPlaneScreenShot>();
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(capture->Models_Te.size(), 1u);
    EXPECT_EQ(capture->Models_Te[0].get(), &shown->transform().find("Inner/Body")->sceneObject());
    ASSERT_EQ(capture->Models_Open.size(), 1u);
    EXPECT_EQ(capture->Models_Open[0]->name(), "Smoke");
    ASSERT_EQ(capture->Bodys.size(), 1u);
    EXPECT_EQ(capture->Bodys[0]->name(), "Wing");
    EXPECT_NE(capture->Bodys[0]->getComponent<EventHandler>(), nullptr);
    EXPECT_EQ(capture->Plane.get(), frame);
    EXPECT_EQ(capture->ColorMat, sharedMaterial("Color"));
    EXPECT_EQ(capture->TransMat, sharedMaterial("TransParent"));
    EXPECT_EQ(capture->Model_Anim.get(), shown->getComponent<engine::Animator>());
    EXPECT_EQ(capture->audioSource.get(), holder->getComponent<engine::AudioSource>());
    ASSERT_TRUE(capture->ScanClip);
    EXPECT_EQ(capture->ScanClip->name(), "plane_intro");
    EXPECT_EQ(capture->ScreenWeight, kScreenW);
    EXPECT_EQ(capture->ScreenHeight, kScreenH);
    ASSERT_TRUE(capture->TextureShot);
    EXPECT_EQ(capture->TextureShot->format(), engine::Texture::Format::RGB24);
    EXPECT_TRUE(capture->scanSuccessCall);

    // The scan window in its content layout, without the hint; the scan reported.
    EXPECT_TRUE(UIScan::Instance->backButton->active());
    EXPECT_FALSE(UIScan::Instance->ScanArea->active());
    EXPECT_FALSE(UIScan::Instance->ScanHintUI->active());
    EXPECT_EQ(log_.count("发送埋点：301：plane1"), 1u);
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << joined(log_);
}

// The frame's looks over time and the capture: red while the page is partly off the screen
// (however long), green in the frame it comes wholly into view, the clear look 0.5 s later,
// and 1 s after that the frame goes and the screen of that frame's end is taken: the model's
// body then wears the page's four quarters where its texture coordinates put them (the frame's
// last, magenta look is not in the capture), the hidden parts show, the narration plays and
// the scan window shows its hint.
TEST_F(ColouringTest, TheFrameTurnsGreenWhenThePageIsInViewAndTheCaptureFollows) {
    startScan();
    engine::SceneObject* page = paintPage();
    found("plane1", pose(0.6f));  // the page's right part off the screen
    EXPECT_EQ(frameLook("plane1"), "RedAlpha");
    eng().runFor(3.0);
    EXPECT_EQ(frameLook("plane1"), "RedAlpha") << "red for as long as the page is not wholly in view";
    EXPECT_FALSE(log_.contains("Colouring page captured"));
    auto* capture = anchor("plane1")->getComponent<AirPlaneScreenShot>();
    auto* body = capture->Models_Te[0]->getComponent<engine::SkinnedMeshRenderer>();
    EXPECT_NE(body->sharedMaterial()->name(), "Color");

    found("plane1", pose());  // the same page, now wholly in view
    EXPECT_EQ(frameLook("plane1"), "GreenAlpha");
    EXPECT_TRUE(frameOf("plane1")->getComponent<Area>()->isHasTex);
    eng().runFor(0.46);
    EXPECT_EQ(frameLook("plane1"), "GreenAlpha");
    eng().runFor(0.06);
    EXPECT_EQ(frameLook("plane1"), "TransParent") << "0.5 s after it turned green";
    eng().runFor(0.94);
    EXPECT_FALSE(log_.contains("Colouring page captured"));
    EXPECT_TRUE(frameOf("plane1")->activeSelf());
    eng().runFor(0.06);
    ASSERT_TRUE(log_.contains("Colouring page captured: 270 x 480 pixels on \"Color\"")) << joined(log_);
    EXPECT_FALSE(frameOf("plane1")->activeSelf()) << "the frame is gone from the screen";

    // The page's corners and the camera's matrix on the shared colour material, its texture the screenshot.
    auto colour = sharedMaterial("Color");
    EXPECT_EQ(colour->mainTexture, capture->TextureShot);
    EXPECT_TRUE(near(glm::vec3(*colour->vectors.get("_Uvpoint1")), {-0.5f, 0, 0.3525f}));
    EXPECT_TRUE(near(glm::vec3(*colour->vectors.get("_Uvpoint4")), {0.5f, 0, -0.3525f}));
    EXPECT_EQ(colour->vectors.get("_Uvpoint2")->w, 1.0f);
    const engine::Camera* camera = engine::Camera::main();
    EXPECT_EQ(*colour->matrices.get("_VP"), camera->projectionMatrix() * camera->worldToCameraMatrix());
    EXPECT_EQ(body->sharedMaterial(), colour);
    EXPECT_TRUE(capture->Models_Open[0]->activeSelf());

    // Without the page's picture, the body shows the page where its quarters were.
    page->setActive(false);
    const auto seen = bodyQuarters();
    const auto want = quarters();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(close(seen[i], want[i])) << "quarter " << i << ": " << text(seen[i]);

    EXPECT_TRUE(capture->audioSource->isPlaying());
    EXPECT_EQ(capture->audioSource->clip()->name(), "plane_intro");
    EXPECT_TRUE(UIScan::Instance->ScanHintUI->active()) << "the effect of the aeroplanes: the hint";
    eng().runFor(3.0);
    EXPECT_EQ(log_.count("Colouring page captured"), 1u) << "once per showing";
    EXPECT_FALSE(log_.contains(LogLevel::Error, "")) << joined(log_);
}

// A page wholly in view for one frame starts the capture even when it leaves the view in the
// 1.5 s that follow; the capture then takes whatever the screen shows.
TEST_F(ColouringTest, APageInViewForOneFrameIsCapturedEvenWhenItLeaves) {
    startScan();
    found("plane1", pose());
    EXPECT_EQ(frameLook("plane1"), "GreenAlpha");
    found("plane1", pose(0.8f));
    eng().runFor(1.6);
    EXPECT_EQ(log_.count("Colouring page captured"), 1u) << joined(log_);
}

// Taps reach the body parts through their colliders from set-up on, before the capture too,
// and play the animator's state of the part's name; a press beside them plays nothing.
TEST_F(ColouringTest, TapsOnBodyPartsPlayTheirAnimation) {
    startScan();
    found("plane1");
    auto* capture = anchor("plane1")->getComponent<AirPlaneScreenShot>();
    engine::Animator* animator = capture->Model_Anim.get();
    ASSERT_NE(animator, nullptr);
    const engine::Camera* camera = engine::Camera::main();
    auto press = [&](glm::vec3 world) {
        const glm::vec2 at(camera->worldToScreenPoint(world));
        eng().input().injectPointer(engine::PointerAction::Down, at);
        eng().input().injectPointer(engine::PointerAction::Up, at);
        eng().runFrames(2);
    };
    press({-0.4f, 0.05f, 0.0f});  // left of the body: nothing there
    EXPECT_EQ(animator->getCurrentAnimatorStateInfo(0)->name, "idle");
    press(capture->Bodys[0]->transform().position());
    EXPECT_EQ(animator->getCurrentAnimatorStateInfo(0)->name, "Wing") << "before the capture";
    EXPECT_TRUE(log_.contains("Colouring model: \"Wing\" was tapped"));
    eng().runFor(2.0);  // captured; back to idle
    ASSERT_TRUE(log_.contains("Colouring page captured"));
    EXPECT_EQ(animator->getCurrentAnimatorStateInfo(0)->name, "idle");
    press(capture->Bodys[0]->transform().position());
    EXPECT_EQ(animator->getCurrentAnimatorStateInfo(0)->name, "Wing") << "after the capture";
}


// After the capture each line adds its effect under the holder: the dinosaurs "konglong" at
// scale 0.1, 0.16 up (local z −0.16 in the holder's turn) except under the quetzalcoatlus,
// whose effect stays at the holder's origin; the ocean "haiyang" at scale 0.27; the
// aeroplanes none. Each colours its own parts (the ocean its one part) and shows the hint.
TEST_F(ColouringTest, EachLineAddsItsEffectAfterTheCapture) {
    struct Case {
        const char* page;
        const char* holder;
        const char* effect;  // nullptr: none
        float scale, z;
    } cases[] = {
        {"dino1", "DinosaurParent", "konglong", 0.1f, -0.16f},
        {"dinosaur2_quetzalcoatlus", "DinosaurParent", "konglong", 0.1f, 0.0f},
        {"sea1", "OceanParent", "haiyang", 0.27f, 0.0f},
        {"plane1", "AipPlaneParent", nullptr, 0, 0},
    };
    startScan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        found(c.page);
        eng().runFor(1.6);
        ASSERT_TRUE(log_.contains("Colouring page captured")) << joined(log_);
        engine::SceneObject* holder = find(c.holder);
        ASSERT_NE(holder, nullptr);
        engine::Transform* effect = c.effect ? holder->transform().find(c.effect) : nullptr;
        if (c.effect) {
            ASSERT_NE(effect, nullptr) << joined(log_);
            EXPECT_TRUE(near(effect->localScale(), glm::vec3(c.scale)));
            EXPECT_TRUE(near(effect->localPosition(), {0, 0, c.z}));
        } else {
            EXPECT_EQ(holder->transform().childCount(), 1) << "the model alone";
        }
        engine::SceneObject* body = find(std::string(c.holder) + "/" + holder->transform().getChild(0)->sceneObject().name() + "/Inner/Body");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->getComponent<engine::SkinnedMeshRenderer>()->sharedMaterial(), sharedMaterial("Color"));
        EXPECT_TRUE(UIScan::Instance->ScanHintUI->active());
        UIScan::clickARButtonHandle();
        lost(c.page);       // taken away, or it would open again
        eng().runFor(1.1);  // recognition starts again a second after the reset
        log_.clear();
    }
    EXPECT_EQ(ARTuTuLeOceanModel::Instance->imageTarget.get(), nullptr);
}

// A second page while one shows is ignored; the back button removes the model, its holder, the
// frame and the capture component and returns to scanning; the same or another page then opens
// afresh, with a new frame whose check runs again.
TEST_F(ColouringTest, TheResetClearsThePageAndTheNextOneOpensAfresh) {
    startScan();
    found("plane1");
    eng().runFor(1.6);
    ASSERT_TRUE(log_.contains("Colouring page captured"));
    found("dino1");
    EXPECT_FALSE(log_.contains("识别到 dino1")) << "ignored while a model shows";
    EXPECT_EQ(find("DinosaurParent"), nullptr);
    EXPECT_EQ(frameOf("dino1"), nullptr);

    UIScan::clickARButtonHandle();
    eng().runFrame();
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(frameOf("plane1"), nullptr);
    EXPECT_EQ(anchor("plane1")->getComponent<AirPlaneScreenShot>(), nullptr);
    EXPECT_EQ(anchor("plane1")->getComponent<engine::AudioSource>(), nullptr);
    EXPECT_EQ(find("AipPlaneParent"), nullptr);
    EXPECT_EQ(find("plane_model"), nullptr);
    EXPECT_TRUE(UIScan::Instance->ScanArea->active()) << "scanning again";

    lost("plane1");
    lost("dino1");      // both taken away: a page still in view opens again after the reset
    eng().runFor(1.1);  // recognition starts again a second after the reset
    found("plane1");
    ASSERT_NE(frameOf("plane1"), nullptr) << "a fresh frame";
    EXPECT_EQ(frameLook("plane1"), "GreenAlpha") << "its check runs again";
    eng().runFor(1.6);
    EXPECT_EQ(log_.count("Colouring page captured"), 2u);
    UIScan::clickARButtonHandle();
    lost("plane1");
    eng().runFor(1.1);
    found("dino1");
    EXPECT_NE(find("DinosaurParent"), nullptr);
    EXPECT_NE(anchor("dino1")->getComponent<DinosaurScreenShot>(), nullptr);
    EXPECT_EQ(log_.count("发送埋点："), 3u);
}

// In detached mode a lost page only says so; a page the catalog lacks has no anchor and is
// ignored without a word; the ocean logs its own found text.
TEST_F(ColouringTest, LostPagesAndPagesWithoutAnAnchor) {
    startScan();
    found("sea1");
    EXPECT_EQ(log_.count("涂涂乐：识别到 sea1 识别图"), 1u);
    lost("sea1");
    EXPECT_EQ(log_.count("isDivorceding is ture"), 1u);
    EXPECT_TRUE(AppData::isTracking);
    EXPECT_NE(find("OceanParent"), nullptr) << "the model stays";
    UIScan::clickARButtonHandle();
    eng().runFrame();
    ARTuTuLeAirPlaneManager::Instance->OnImageFoundHandle("nocard");
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_FALSE(log_.contains("nocard")) << joined(log_);
}

// A table that cannot be built stops its module (logged); the other lines run.
TEST_F(ColouringTest, ABrokenTableKeepsItsModuleFromStarting) {
    table("tutule_dinosaur", R"(<info id="1" name="dino1" model_prefab_name="dino_model"/><info id="2" name="dino1"/>)");
    startScan();
    EXPECT_TRUE(log_.contains(LogLevel::Error, "装载表数据出错，检查XML数据表结构存在问题")) << joined(log_);
    ASSERT_TRUE(ARTuTuLeDinosaurManager::Instance);
    EXPECT_FALSE(ARTuTuLeDinosaurManager::Instance->modelManager) << "the set-up stopped before the display model";
    EXPECT_FALSE(ARTuTuLeDinosaurManager::Instance->ostrelARTracker);
    found("dino1");
    EXPECT_FALSE(AppData::isTracking);
    found("plane1");
    EXPECT_TRUE(AppData::isTracking);
}

// Names in the tables that are empty pieces or name nothing inside the opened model are left
// out, each with a line naming the row; lookups stay inside the model, so objects of the same
// names elsewhere in the scene are neither coloured nor wired.
TEST_F(ColouringTest, PartNamesAreLookedUpInsideTheModelAndBadOnesAreLeftOut) {
    table("tutule_ airplane", R"(<info id="7" name="plane1" model_prefab_name="plane_model" models_Te=",Body,Tail" models_Open="Ghost,Smoke" bodys="Wing," introductionClip="plane_intro"/>)");
    table("tutule_ocean", R"(<info id="8" name="sea1" model_prefab_name="sea_model" model_Te="" bodys="Nope" introductionClip="sea_intro"/>)");
    // Decoys of the same names, outside any model, created first.
    engine::SceneObject* decoyBody = engine::SceneObject::create("Body");
    auto* decoyLook = decoyBody->addComponent<engine::SkinnedMeshRenderer>();
    engine::SceneObject* decoyWing = engine::SceneObject::create("Wing");
    startScan();
    found("plane1");
    auto* capture = anchor("plane1")->getComponent<AirPlaneScreenShot>();
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(capture->Models_Te.size(), 1u);
    EXPECT_NE(capture->Models_Te[0].get(), decoyBody);
    EXPECT_EQ(capture->Models_Te[0]->transform().parent()->sceneObject().name(), "Inner");
    ASSERT_EQ(capture->Models_Open.size(), 1u);
    EXPECT_EQ(capture->Models_Open[0]->name(), "Smoke");
    ASSERT_EQ(capture->Bodys.size(), 1u);
    EXPECT_NE(capture->Bodys[0].get(), decoyWing);
    EXPECT_EQ(decoyWing->getComponent<EventHandler>(), nullptr);
    for (const char* line : {"row 7 \"plane1\" has an empty name in models_Te", "row 7 \"plane1\" names \"Tail\" in models_Te",
                             "row 7 \"plane1\" names \"Ghost\" in models_Open", "row 7 \"plane1\" has an empty name in bodys"}) {
        EXPECT_EQ(log_.count(line), 1u) << line << "\n" << joined(log_);
    }
    eng().runFor(1.6);
    ASSERT_TRUE(log_.contains("Colouring page captured"));
    EXPECT_EQ(decoyLook->sharedMaterial(), nullptr) << "the decoy is not coloured";

    UIScan::clickARButtonHandle();
    lost("plane1");
    eng().runFor(1.1);
    found("sea1");
    auto* ocean = anchor("sea1")->getComponent<OceanScreenShot>();
    ASSERT_NE(ocean, nullptr);
    EXPECT_FALSE(ocean->Model_Te);
    EXPECT_TRUE(ocean->Bodys.empty());
    EXPECT_EQ(log_.count("row 8 \"sea1\" has an empty name in model_Te"), 1u) << joined(log_);
    EXPECT_EQ(log_.count("row 8 \"sea1\" names \"Nope\" in bodys"), 1u);
    eng().runFor(1.6);
    EXPECT_TRUE(log_.contains("Colouring page captured")) << "captured all the same, with nothing to colour";
}

// Closing removes the anchor's child "Plane", whatever child comes first.
TEST_F(ColouringTest, ClosingRemovesTheFrameByItsName) {
    startScan();
    engine::SceneObject* marker = engine::SceneObject::create("Marker", &anchor("plane1")->transform());
    found("plane1");
    ASSERT_EQ(anchor("plane1")->transform().getChild(0), &marker->transform()) << "the frame is not the first child";
    UIScan::clickARButtonHandle();
    eng().runFrame();
    EXPECT_EQ(frameOf("plane1"), nullptr);
    EXPECT_EQ(anchor("plane1")->transform().find("Marker"), &marker->transform());
}

// A page whose model cannot be made opens nothing and leaves nothing: no holder, no frame, no
// capture component, no report.
TEST_F(ColouringTest, ARefusedOpeningLeavesNothingBehind) {
    startScan();
    found("noshow");
    EXPECT_FALSE(AppData::isTracking);
    EXPECT_EQ(find("AipPlaneParent"), nullptr);
    EXPECT_EQ(frameOf("noshow"), nullptr);
    EXPECT_EQ(anchor("noshow")->getComponent<AirPlaneScreenShot>(), nullptr);
    EXPECT_FALSE(log_.contains("发送埋点"));
    found("plane1");
    EXPECT_TRUE(AppData::isTracking) << "the next page opens";
    EXPECT_EQ(engine::World::current().findActiveObject("AipPlaneParent")->transform().childCount(), 1);
}

// The screen resized between set-up and capture (a window made larger): the screenshot is made
// anew at the new size, never read past the old one, and the model still wears the page.
TEST_F(ColouringTest, AScreenResizedBeforeTheCaptureGetsAScreenshotOfItsSize) {
    startScan();
    engine::SceneObject* page = paintPage();
    found("plane1");
    auto* capture = anchor("plane1")->getComponent<AirPlaneScreenShot>();
    const auto first = capture->TextureShot;
    eng().device().screenSize(300, 520);
    eng().runFor(1.6);
    ASSERT_TRUE(log_.contains("Colouring page captured: 300 x 520 pixels")) << joined(log_);
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "The screen is 300 x 520 now, not 270 x 480"));
    EXPECT_NE(capture->TextureShot, first);
    EXPECT_EQ(capture->TextureShot->width(), 300);
    EXPECT_EQ(capture->ScreenWeight, 300);
    page->setActive(false);
    const auto seen = bodyQuarters();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(close(seen[i], quarters()[i])) << i << ": " << text(seen[i]);
}

// All colouring models share the one material "Color": two models set up one after the other
// both show the second capture.
TEST_F(ColouringTest, TwoCapturesOneAfterTheOtherBothShowTheSecond) {
    startScan();
    engine::SceneObject* page = paintPage(true);
    found("plane1");
    eng().runFor(1.6);
    ASSERT_EQ(log_.count("Colouring page captured"), 1u);
    auto* first = anchor("plane1")->getComponent<AirPlaneScreenShot>();
    engine::SceneObject* firstBody = first->Models_Te[0].get();
    // A second model of the same line, captured on a second picture of the page (the first
    // model out of the way, the second one not yet coloured, as a model before its capture).
    engine::destroy(page);
    page = paintPage(false);
    firstBody->setActive(false);
    auto* second = anchor("sea1")->addComponent<AirPlaneScreenShot>();
    auto* twin = engine::SceneObject::create("Twin");
    twin->transform().position({0.0f, 0.0f, 0.0f});
    auto* look = twin->addComponent<engine::SkinnedMeshRenderer>();
    look->sharedMesh = firstBody->getComponent<engine::SkinnedMeshRenderer>()->sharedMesh;
    auto clear = std::make_shared<engine::Material>();
    clear->shader = "Unlit/Transparent";
    clear->color = engine::Color(1, 1, 1, 0);
    look->sharedMaterial(clear);
    auto* secondFrame = engine::SceneObject::create("Plane", &anchor("sea1")->transform());
    secondFrame->addComponent<engine::MeshRenderer>()->mesh = engine::Mesh::plane();
    second->Plane = secondFrame;
    second->ColorMat = sharedMaterial("Color");
    second->Models_Te = {engine::Ref<engine::SceneObject>(twin)};
    second->Init();
    second->ScreenShotFunction();
    eng().runFrame();
    ASSERT_EQ(log_.count("Colouring page captured"), 2u);
    EXPECT_EQ(sharedMaterial("Color")->mainTexture, second->TextureShot);
    engine::destroy(page);
    twin->setActive(false);
    firstBody->setActive(true);
    const auto seenFirst = bodyQuarters();
    twin->setActive(true);
    firstBody->setActive(false);
    const auto seenSecond = bodyQuarters();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(close(seenFirst[i], quarters(false)[i])) << "first model, quarter " << i << ": " << text(seenFirst[i]);
        EXPECT_TRUE(close(seenSecond[i], quarters(false)[i])) << "second model, quarter " << i << ": " << text(seenSecond[i]);
    }
}

// FindHideObject: the parent itself first, then its descendants depth first in order, inactive
// ones included.
TEST_F(ColouringTest, FindHideObjectLooksThroughInactivePartsInOrder) {
    auto* root = engine::SceneObject::create("Root");
    auto* a = engine::SceneObject::create("A", &root->transform());
    auto* hidden = engine::SceneObject::create("Part", &a->transform());
    a->setActive(false);
    engine::SceneObject::create("Part", &root->transform());
    EXPECT_EQ(TuTuLeDisplayModel::FindHideObject(&root->transform(), "Root"), &root->transform());
    EXPECT_EQ(TuTuLeDisplayModel::FindHideObject(&root->transform(), "Part"), &hidden->transform());
    EXPECT_EQ(TuTuLeDisplayModel::FindHideObject(&root->transform(), "None"), nullptr);
    EXPECT_EQ(TuTuLeDisplayModel::FindHideObject(nullptr, "Root"), nullptr);
}


// The self-contained capture inside a template, by the tag of its object's second child: what
// takes the colour material, what shows, which sounds play (none from an empty AirClips), the
// dinosaurs' splash (gone 3 s later), and the state "ready" in every case; its page factors
// are (0.4, 0.282). Enabled again once coloured, it shows its environment.
TEST_F(ColouringTest, AScreenShotAssignmentSetsItselfUpAndFollowsItsTag) {
    writeFile("Meshes/colouring_frame.json",
              R"({"vertices": [[-5, 0, -5], [5, 0, -5], [5, 0, 5], [-5, 0, 5]], "triangles": [0, 2, 1, 0, 3, 2]})");
    writeFile("Materials/Color.json", R"({"shader": "Colouring/PageProjection"})");
    for (const char* clip : {"scan_clip", "air_clip"}) {
        enginetest::saveAudio(builtin_ / "Audio" / (std::string(clip) + ".wav"),
                              enginetest::wavOf(1, 22050, enginetest::tone(1, 22050, 1.0)));
    }
    struct Case {
        const char* tag;
        bool withAirClip;
        bool one, many, environment, open, air, splash;
    } cases[] = {
        {"Dinosaur", true, true, false, true, false, false, true},
        {"Ocean", true, false, true, false, true, true, false},
        {"AirPlane", true, false, true, false, false, true, false},
        {"Ocean", false, false, true, false, true, false, false},
        {"AirPlane", false, false, true, false, false, false, false},
        {"Kite", true, false, false, false, false, false, false},
    };
    startScan();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.withAirClip ? "" : " without AirClips"));
        const std::string name = "assignment" + std::to_string(n++);
        writeFile(name + ".json", fmt::format(R"({{"name": "Assign",
            "components": [{{"type": "AudioSource"}}, {{"type": "ScreenShotAssignment", "fields": {{
                "Model_Te": {{"ref": "One"}}, "Models_Te": [{{"ref": "Many"}}], "Models_Open": [{{"ref": "Smoke"}}],
                "Plane": {{"ref": "Plane"}}, "ColorMat": "Materials/Color", "Environment": {{"ref": "Env"}},
                "Model_Anim": {{"ref": "Anim"}}, "Bodys": [{{"ref": "Many"}}], "ScanClip": "Audio/scan_clip",
                "AirClips": {}}}}}],
            "children": [
                {{"name": "Plane", "components": [{{"type": "MeshRenderer", "fields": {{"mesh": "Meshes/colouring_frame"}}}}]}},
                {{"name": "Line", "tag": "{}"}},
                {{"name": "One", "components": [{{"type": "SkinnedMeshRenderer"}}]}},
                {{"name": "Many", "components": [{{"type": "SkinnedMeshRenderer"}}, {{"type": "BoxCollider"}}]}},
                {{"name": "Env", "active": false}}, {{"name": "Smoke", "active": false}},
                {{"name": "Anim", "components": [{{"type": "AudioSource"}},
                    {{"type": "Animator", "fields": {{"controller": "Animators/colouring_test"}}}}]}}]}})",
                                              c.withAirClip ? R"(["Audio/air_clip"])" : "[]", c.tag));
        engine::SceneObject* root = eng().builtin().loadTemplate(name)->instantiate();
        ASSERT_NE(root, nullptr);
        auto* capture = root->getComponent<ScreenShotAssignment>();
        ASSERT_NE(capture, nullptr);
        auto part = [root](const char* child) { return &root->transform().find(child)->sceneObject(); };
        EXPECT_NE(part("Many")->getComponent<EventHandler>(), nullptr) << "taps wired when created";
        eng().runFrame();
        EXPECT_EQ(capture->audioSource.get(), root->getComponent<engine::AudioSource>());
        EXPECT_EQ(capture->airAudioSource.get(), c.tag == std::string("Ocean") || c.tag == std::string("AirPlane")
                                                     ? part("Anim")->getComponent<engine::AudioSource>()
                                                     : nullptr);
        ASSERT_TRUE(capture->TextureShot);
        capture->ScreenShotFunction();
        eng().runFrame();
        ASSERT_TRUE(log_.contains("Colouring page captured")) << joined(log_);
        EXPECT_TRUE(near(glm::vec3(capture->PlaneWH, 0), {2.0f, 1.41f, 0})) << "10 × 10 frame mesh, factors (0.4, 0.282)";
        auto colour = capture->ColorMat;
        auto wears = [&](const char* child) { return part(child)->getComponent<engine::SkinnedMeshRenderer>()->sharedMaterial() == colour; };
        EXPECT_EQ(wears("One"), c.one);
        EXPECT_EQ(wears("Many"), c.many);
        EXPECT_EQ(part("Env")->activeSelf(), c.environment);
        EXPECT_EQ(part("Smoke")->activeSelf(), c.open);
        auto* air = part("Anim")->getComponent<engine::AudioSource>();
        EXPECT_EQ(air->isPlaying() && air->clip()->name() == "air_clip", c.air);
        EXPECT_EQ(log_.contains(LogLevel::Warning, "has no clip in AirClips"), !c.withAirClip);
        EXPECT_TRUE(capture->audioSource->isPlaying());
        EXPECT_EQ(capture->audioSource->clip()->name(), "scan_clip");
        EXPECT_EQ(capture->Model_Anim->getCurrentAnimatorStateInfo(0)->name, "ready");
        engine::SceneObject* splash = find(ScreenShotAssignment::kSplashName);
        EXPECT_EQ(splash != nullptr, c.splash);
        if (splash) {
            EXPECT_EQ(splash->transform().position(), glm::vec3(0.0f));
            eng().runFor(2.9);
            EXPECT_NE(find(ScreenShotAssignment::kSplashName), nullptr);
            eng().runFor(0.2);
            EXPECT_EQ(find(ScreenShotAssignment::kSplashName), nullptr) << "gone 3 s later";
            // Coloured, it shows its environment whenever it is enabled again.
            part("Env")->setActive(false);
            root->setActive(false);
            root->setActive(true);
            EXPECT_TRUE(part("Env")->activeSelf());
        }
        engine::destroy(root);
        eng().runFrame();
        log_.clear();
    }
}

}  // namespace
}  // namespace apptest
