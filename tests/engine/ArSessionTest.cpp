// The AR session: the built-in template, camera inputs and frame sources, the picture, found
// and lost from the scripted source in the AR phase, trackers switched off and on, target
// files, and the poses of world mode and of anchors that follow their targets.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Texture.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Camera.h"
#include "tests/engine/ArFixtures.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using namespace engine::ar;

class ArSessionTest : public ArEngineTest {
protected:
    ArSession* makeSession() {
        auto tmpl = eng().builtin().loadTemplate(ArSession::kTemplateName);
        if (!tmpl) return nullptr;
        engine::SceneObject* o = tmpl->instantiate();
        return o ? o->getComponent<ArSession>() : nullptr;
    }

    // An anchor with an image (or object) target named `name` on the session's tracker.
    ArTarget* addTarget(ArSession* s, const std::string& name, TargetKind kind = TargetKind::Image) {
        auto* anchor = engine::SceneObject::create("ImageTarget-" + name, &s->transform());
        TargetFileSource src;
        src.pathKind = TargetPathKind::Absolute;
        src.path = (root_ / "targets" / (name + ".png")).string();
        src.targetName = name;
        if (kind == TargetKind::Image) {
            auto* t = anchor->addComponent<ImageTarget>();
            t->tracker(s->imageTracker());
            t->fileSource(src);
            return t;
        }
        auto* t = anchor->addComponent<ObjectTarget>();
        t->tracker(s->objectTracker());
        t->fileSource(src);
        return t;
    }

    std::string writeImage(const std::string& rel, int w, int h, glm::u8vec4 colour) {
        fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        auto bytes = pngBytes(w, h, [colour](int, int) { return colour; });
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
};

TEST_F(ArSessionTest, TheTemplateHoldsTheSessionParts) {
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "AR Session (Vistra)");
    EXPECT_NE(s->cameraDevice(), nullptr);
    EXPECT_NE(s->cameraImageRenderer(), nullptr);
    EXPECT_NE(s->imageTracker(), nullptr);
    EXPECT_NE(s->objectTracker(), nullptr);
    EXPECT_EQ(ar().session(), s);
    EXPECT_NE(engine::Camera::main(), nullptr);
    EXPECT_EQ(s->imageTracker()->session(), s);
    engine::destroy(&s->sceneObject());
    EXPECT_EQ(ar().session(), nullptr);
}

TEST_F(ArSessionTest, CameraInputsShowTheirPicturesOneFrameAtATime) {
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    CameraDevice* device = s->cameraDevice();
    int pictures = 0;
    ar().pictureChanged.add([&](const std::shared_ptr<engine::Texture>&) { ++pictures; });

    // Open without an input: no picture.
    EXPECT_TRUE(device->open());
    eng().runFrame();
    EXPECT_EQ(ar().picture(), nullptr);

    // A still image: the picture is the image, delivered once.
    const std::string still = writeImage("still.png", 8, 6, {10, 20, 30, 255});
    ASSERT_TRUE(ar().cameraInput(still));
    eng().runFrames(3);
    ASSERT_NE(ar().picture(), nullptr);
    EXPECT_EQ(ar().picture()->width(), 8);
    EXPECT_EQ(ar().picture()->pixel(3, 3), glm::u8vec4(10, 20, 30, 255));
    EXPECT_EQ(device->frameCount(), 1u);
    EXPECT_EQ(device->frame()->intrinsics.cx, 4.0f);
    ASSERT_NE(s->cameraImageRenderer()->targetTexture(), nullptr);

    // A folder: one image a frame in name order; hidden and non-image files left out; a broken
    // image skipped with an error line; the picture stays on the last.
    writeImage("frames/b.png", 4, 4, {0, 200, 0, 255});
    writeImage("frames/a.png", 4, 4, {200, 0, 0, 255});
    writeImage("frames/c.jpg.png", 4, 4, {0, 0, 200, 255});
    writeImage("frames/.hidden.png", 4, 4, {9, 9, 9, 255});
    std::ofstream(root_ / "frames/notes.txt") << "not a frame";
    std::ofstream(root_ / "frames/bb.png") << "broken";
    ASSERT_TRUE(ar().cameraInput((root_ / "frames").string()));
    std::vector<glm::u8vec4> seen;
    for (int i = 0; i < 5; ++i) {
        eng().runFrame();
        seen.push_back(ar().picture()->pixel(0, 0));
    }
    EXPECT_EQ(seen, (std::vector<glm::u8vec4>{{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {0, 0, 200, 255},
                                             {0, 0, 200, 255}}));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "bb.png"));
    EXPECT_EQ(device->frameCount(), 3u);

    // Closing takes the picture away.
    device->close();
    eng().runFrame();
    EXPECT_EQ(ar().picture(), nullptr);
    EXPECT_GE(pictures, 5);

    // Inputs that cannot be read are refused with a reason; the input stays as it was.
    fs::create_directories(root_ / "empty");
    struct Bad {
        std::string input, why;
    } bad[] = {{"", "empty"},
               {(root_ / "missing.png").string(), "no such file"},
               {(root_ / "empty").string(), "no PNG or JPEG"},
               {(root_ / "frames/notes.txt").string(), "not a camera input"},
               {(root_ / "frames/bb.png").string(), "bb.png"}};
    for (const auto& b : bad) {
        if (b.input.empty()) continue;  // an empty input removes the input, it is no error
        auto st = ar().cameraInput(b.input);
        ASSERT_FALSE(st) << b.input;
        EXPECT_NE(st.error().text().find(b.why), std::string::npos) << st.error().text();
    }
    EXPECT_EQ(ar().cameraInput(CameraFacing::Back), (root_ / "frames").string());
    EXPECT_EQ(ar().cameraInput(CameraFacing::Front), (root_ / "frames").string());
    ASSERT_TRUE(ar().cameraInput(still, CameraFacing::Front));
    EXPECT_EQ(ar().cameraInput(CameraFacing::Front), still);
    device->cameraType = CameraFacing::Front;
    EXPECT_TRUE(device->open());
    EXPECT_EQ(device->input(), still);
}

TEST_F(ArSessionTest, FoundAndLostReachSubscribersInTheArPhaseInOrder) {
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    ArTarget* tiger = addTarget(s, "tiger");
    ArTarget* panda = addTarget(s, "panda");
    ArTarget* cube = addTarget(s, "cube", TargetKind::Object);
    std::vector<std::string> events;
    for (ArTarget* t : {tiger, panda, cube}) {
        const std::string name = t->loadedTargetName();
        t->targetFound.add([&events, name] { events.push_back("found " + name + " 1"); });
        t->targetFound.add([&events, name] { events.push_back("found " + name + " 2"); });
        t->targetLost.add([&events, name] { events.push_back("lost " + name); });
    }
    eng().runFrame();
    EXPECT_EQ(s->targetDefinitions().size(), 3u);
    // The missing target files are told once each, as warnings.
    EXPECT_EQ(log_.count("no file at"), 3u);

    ASSERT_TRUE(s->scripted().found("tiger"));
    EXPECT_TRUE(events.empty());  // nothing before the AR phase
    eng().runFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"found tiger 1", "found tiger 2"}));
    EXPECT_TRUE(tiger->isTracked());
    eng().runFrames(3);
    EXPECT_EQ(events.size(), 2u);  // found once, not every frame

    // In one update: lost before found.
    events.clear();
    ASSERT_TRUE(s->scripted().lost("tiger"));
    ASSERT_TRUE(s->scripted().found("panda"));
    ASSERT_TRUE(s->scripted().found("cube"));
    eng().runFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"lost tiger", "found panda 1", "found panda 2", "found cube 1", "found cube 2"}));
    EXPECT_EQ(s->trackedTargets(), (std::vector<std::string>{"panda", "cube"}));

    // The image tracker off: its targets are lost and none is found; back on: found again.
    events.clear();
    s->imageTracker()->enabled(false);
    ASSERT_TRUE(s->scripted().found("tiger"));
    eng().runFrames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"lost panda"}));
    events.clear();
    s->imageTracker()->enabled(true);
    eng().runFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"found panda 1", "found panda 2", "found tiger 1", "found tiger 2"}));

    // A name the session has no target for is refused.
    auto st = s->scripted().found("lion");
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text().find("no target"), std::string::npos);

    // A subscriber that throws is logged; the others still run.
    events.clear();
    ASSERT_TRUE(s->scripted().lost("tiger"));
    eng().runFrame();
    tiger->targetFound.add([] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(s->scripted().found("tiger"));
    eng().runFrame();
    EXPECT_EQ(events, (std::vector<std::string>{"lost tiger", "found tiger 1", "found tiger 2"}));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "boom"));
}

TEST_F(ArSessionTest, TargetPathsStayInsideThePackagedFolder) {
    options_.packagedDir = root_ / "packaged";
    fs::create_directories(options_.packagedDir / "target");
    restartEngine();
    fs::copy_file(fs::path(OSTREL_SOURCE_DIR) / "data/builtin/AR Session (Vistra).json",
                  root_ / "builtin/AR Session (Vistra).json", fs::copy_options::overwrite_existing);
    writeImage("packaged/target/cat1.jpg", 4, 4, {1, 2, 3, 255});
    auto ok = ar().resolveTargetPath(TargetPathKind::PackagedRelative, "target/cat1.jpg");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, options_.packagedDir / "target/cat1.jpg");
    for (const char* bad : {"../x.png", "/etc/passwd", "target/../../x", "C:/x", ""}) {
        EXPECT_FALSE(ar().resolveTargetPath(TargetPathKind::PackagedRelative, bad)) << bad;
    }
    EXPECT_FALSE(ar().resolveTargetPath(TargetPathKind::Absolute, "target/x.png"));

    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    auto* anchor = engine::SceneObject::create("ImageTarget-evil", &s->transform());
    auto* t = anchor->addComponent<ImageTarget>();
    t->tracker(s->imageTracker());
    t->fileSource({TargetPathKind::PackagedRelative, "../../etc/passwd", "evil", 1.0f, {}});
    auto* good = engine::SceneObject::create("ImageTarget-cat1", &s->transform())->addComponent<ImageTarget>();
    good->tracker(s->imageTracker());
    good->fileSource({TargetPathKind::PackagedRelative, "target/cat1.jpg", "cat1", 1.0f, {}});
    eng().runFrame();
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "AR target \"evil\""));
    ASSERT_EQ(s->targetDefinitions().size(), 2u);
    EXPECT_TRUE(s->targetDefinitions()[0].file.empty());
    EXPECT_EQ(s->targetDefinitions()[1].file, options_.packagedDir / "target/cat1.jpg");
    EXPECT_FALSE(log_.contains("no file at " + (options_.packagedDir / "target/cat1.jpg").string()));
}

TEST_F(ArSessionTest, WorldModeMovesTheCameraAndFollowModeTheAnchors) {
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    ArTarget* tiger = addTarget(s, "tiger");
    ArTarget* panda = addTarget(s, "panda");
    tiger->transform().position({2, 0, 3});
    engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);

    // The target facing the camera: the camera ends up 1.5 above the still anchor, and the
    // picture's right and top (+X and +Z of the target plane) show to the right and at the top.
    ASSERT_TRUE(s->scripted().found("tiger"));
    eng().runFrame();
    EXPECT_EQ(s->worldCentre(), "tiger");
    EXPECT_NEAR(glm::distance(camera->transform().position(), glm::vec3(2, 1.5f, 3)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(tiger->transform().position(), glm::vec3(2, 0, 3)), 0.0f, 1e-5f);
    const glm::vec3 centre = camera->worldToScreenPoint({2, 0, 3});
    const glm::vec3 right = camera->worldToScreenPoint({2.4f, 0, 3});
    const glm::vec3 top = camera->worldToScreenPoint({2, 0, 3.4f});
    EXPECT_NEAR(centre.x, camera->pixelWidth() / 2.0f, 0.5f);
    EXPECT_NEAR(centre.z, 1.5f, 1e-4f);
    EXPECT_GT(right.x, centre.x + 10);
    EXPECT_NEAR(right.y, centre.y, 0.5f);
    EXPECT_GT(top.y, centre.y + 10);
    EXPECT_NEAR(top.x, centre.x, 0.5f);

    // A point of the target plane lands where the camera intrinsics put it (after the cover
    // crop), once the camera has a frame: the AR camera takes the matching field of view.
    const std::string still = writeImage("still.png", 640, 480, {0, 0, 0, 255});
    ASSERT_TRUE(ar().cameraInput(still));
    s->cameraDevice()->open();
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, -0.2f, 0)) * facingPose(2.0f);
    ASSERT_TRUE(s->scripted().found("tiger", pose));
    eng().runFrame();
    const auto k = s->cameraDevice()->frame()->intrinsics;
    const glm::vec3 p = targetPlanePoint(100, 50, 640, 480);  // in the anchor's frame
    const glm::vec2 pixel = k.project(glm::vec3(pose * glm::vec4(p, 1)));
    const float cover = coverScale(640, 480, camera->pixelWidth(), camera->pixelHeight());
    const glm::vec2 expected((pixel.x - 320) * cover + camera->pixelWidth() / 2.0f,
                             camera->pixelHeight() / 2.0f - (pixel.y - 240) * cover);
    const glm::vec3 onScreen = camera->worldToScreenPoint(glm::vec3(tiger->transform().localToWorldMatrix() * glm::vec4(p, 1)));
    EXPECT_NEAR(onScreen.x, expected.x, 1.0f);
    EXPECT_NEAR(onScreen.y, expected.y, 1.0f);

    // A second target is placed as seen from the camera; the world centre stays.
    ASSERT_TRUE(s->scripted().found("panda", glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, 0)) * facingPose(2.0f)));
    eng().runFrame();
    EXPECT_EQ(s->worldCentre(), "tiger");
    const glm::vec3 seen = camera->worldToScreenPoint(panda->transform().position());
    EXPECT_GT(seen.x, camera->worldToScreenPoint(tiger->transform().position()).x + 10);
    EXPECT_NEAR(seen.z, 2.0f, 1e-3f);

    // Follow mode: the camera stays, the anchors move.
    s->anchorsFollowTargets = true;
    const glm::vec3 cameraAt = camera->transform().position();
    ASSERT_TRUE(s->scripted().found("tiger", facingPose(3.0f)));
    eng().runFrame();
    EXPECT_EQ(camera->transform().position(), cameraAt);
    EXPECT_NEAR(camera->worldToScreenPoint(tiger->transform().position()).z, 3.0f, 1e-3f);
    EXPECT_EQ(s->worldCentre(), "");
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST(ScriptedPoseTest, PosesAreThreeOrSixNumbers) {
    using engine::ar::ScriptedTrackingBackend;
    auto plain = ScriptedTrackingBackend::poseFromText("0.5,0,-2");
    ASSERT_TRUE(plain);
    glm::mat4 expected = engine::ar::facingPose(2.0f);
    expected[3] = glm::vec4(0.5f, 0, -2, 1);
    EXPECT_EQ(*plain, expected);
    auto tilted = ScriptedTrackingBackend::poseFromText("0,0,-1,90,0,0");
    ASSERT_TRUE(tilted);
    // Tilted 90° about its X axis, the target's top (+Z) turns away from the camera (−Z of
    // the view): the card tips back.
    const glm::vec3 top = glm::vec3((*tilted) * glm::vec4(0, 0, 1, 0));
    EXPECT_NEAR(top.z, -1.0f, 1e-5f);
    for (const char* bad : {"", "1,2", "1,2,3,4", "a,b,c", "0,0,0", "0,0,-1,nan,0,0", "0,0,-inf", "1e9,0,-1", "0,0,-1,"}) {
        EXPECT_FALSE(ScriptedTrackingBackend::poseFromText(bad)) << bad;
    }
}

}  // namespace
}  // namespace enginetest
