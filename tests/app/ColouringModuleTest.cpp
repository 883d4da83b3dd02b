// The colouring pages: the framing check's strict edges, what a found page opens, the frame's
// looks over time (red, green, 0.5 s later clear, 1 s later the capture at the end of that
// frame), the model wearing the page's colours, taps on its parts, the effects of each line,
// the shared colour material, the reset, and each way a page or its table can be wrong.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "app/colouring/AirPlaneScreenShot.h"
#include "app/colouring/Area.h"
#include "app/colouring/DinosaurScreenShot.h"
#include "app/colouring/EventHandler.h"
#include "app/colouring/OceanScreenShot.h"
#include "app/colouring/PageCorners.h"
#include "app/windows/UIScan.h"
#include "engine/anim/Animator.h"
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

}  // namespace
}  // namespace apptest
