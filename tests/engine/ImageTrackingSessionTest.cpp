// The image tracker inside the AR session, as the app uses it: the session's camera shows the
// generated camera frames (still images and a video clip) and the session raises found and
// lost on the demo cards' targets from what the tracker sees. And the video and camera-device
// inputs themselves: pacing, the end of a clip, and inputs that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/ar/CaptureFrameSource.h"
#include "engine/ar/ImageTrackingBackend.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Camera.h"
#include <glm/gtc/matrix_transform.hpp>
#include "tests/engine/ArFixtures.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using namespace engine::ar;

class ImageTrackingSessionTest : public ArEngineTest {
protected:
    // A session with the image tracker and the three demo cards as targets, its camera open.
    ArSession* makeSession() {
        auto tmpl = eng().builtin().loadTemplate(ArSession::kTemplateName);
        if (!tmpl) return nullptr;
        engine::SceneObject* o = tmpl->instantiate();
        ArSession* s = o ? o->getComponent<ArSession>() : nullptr;
        if (!s) return nullptr;
        for (const char* name : {"tiger", "panda", "elephant"}) {
            auto* anchor = engine::SceneObject::create(std::string("ImageTarget-") + name, &s->transform());
            TargetFileSource src;
            src.pathKind = TargetPathKind::Absolute;
            src.path = cardImage(name).string();
            src.targetName = name;
            auto* t = anchor->addComponent<ImageTarget>();
            t->tracker(s->imageTracker());
            t->fileSource(src);
            const std::string n = name;
            t->targetFound.add([this, n] { events_.push_back("found " + n); });
            t->targetLost.add([this, n] { events_.push_back("lost " + n); });
        }
        s->cameraDevice()->open();
        return s;
    }
    ImageTrackingBackend* backend(ArSession* s) {
        for (const auto& b : s->backends()) {
            if (auto* i = dynamic_cast<ImageTrackingBackend*>(b.get())) return i;
        }
        return nullptr;
    }
    bool runUntilEvent(const std::string& event, double seconds = 20) {
        return eng().runUntil([&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); }, seconds);
    }

    std::vector<std::string> events_;
};

TEST_F(ImageTrackingSessionTest, TheCameraShowingACardsPhotoFindsThatCardAndAnEmptyDeskLosesIt) {
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    ImageTrackingBackend* tracker = backend(s);
    ASSERT_NE(tracker, nullptr);
    ASSERT_TRUE(eng().runUntil([&] { return tracker->ready(); }, 30));

    // A still image: delivered once by its source, looked at again while its picture stands.
    ASSERT_TRUE(ar().cameraInput(cardFrame("tiger_1.jpg").string()));
    ASSERT_TRUE(runUntilEvent("found tiger"));
    EXPECT_EQ(events_, std::vector<std::string>{"found tiger"});
    EXPECT_GT(tracker->counters().lookedAgain, 0u);
    EXPECT_EQ(s->trackedTargets(), std::vector<std::string>{"tiger"});

    events_.clear();
    ASSERT_TRUE(ar().cameraInput(cardFrame("panda_2.jpg").string()));
    ASSERT_TRUE(runUntilEvent("found panda"));
    ASSERT_TRUE(runUntilEvent("lost tiger"));
    eng().runFor(0.5);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "found tiger"), 0);
    EXPECT_EQ(s->trackedTargets(), std::vector<std::string>{"panda"});

    events_.clear();
    ASSERT_TRUE(ar().cameraInput(cardFrame("desk.jpg").string()));
    ASSERT_TRUE(runUntilEvent("lost panda"));
    eng().runFor(0.5);
    EXPECT_EQ(events_, std::vector<std::string>{"lost panda"});

    // A closed camera shows nothing: the last frame is not looked at again.
    ASSERT_TRUE(ar().cameraInput(cardFrame("elephant_1.jpg").string()));
    ASSERT_TRUE(runUntilEvent("found elephant"));
    s->cameraDevice()->close();
    eng().runFor(0.2);
    const auto looks = tracker->counters().lookedAgain;
    eng().runFor(0.5);
    EXPECT_EQ(tracker->counters().lookedAgain, looks);
}

TEST_F(ImageTrackingSessionTest, APictureShownWhileImageTrackingIsOffIsLookedAtOnceItIsOn) {
    // The app stops the trackers and starts them again a second later whenever scanning begins.
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    ImageTrackingBackend* tracker = backend(s);
    ASSERT_TRUE(eng().runUntil([&] { return tracker->ready(); }, 30));
    s->imageTracker()->enabled(false);
    ASSERT_TRUE(ar().cameraInput(cardFrame("tiger_3.jpg").string()));
    eng().runFor(1.0);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(tracker->counters().processed, 0u);
    s->imageTracker()->enabled(true);
    EXPECT_TRUE(runUntilEvent("found tiger"));
}

TEST_F(ImageTrackingSessionTest, AMovingCardInAVideoIsFollowedWhereTheGeneratorPutIt) {
    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    ImageTrackingBackend* tracker = backend(s);
    ASSERT_TRUE(eng().runUntil([&] { return tracker->ready(); }, 30));
    ASSERT_TRUE(ar().cameraInput(cardFrame("tiger_move.avi").string()));
    ASSERT_TRUE(runUntilEvent("found tiger"));
    // Follow the clip to its end, comparing the smoothed corners with the recorded ones of the
    // frame the camera shows.
    std::ifstream in(kDemo / "frames/frames.json");
    std::stringstream text;
    text << in.rdbuf();
    auto doc = engine::AssetJson::read(text.str(), "frames.json");
    ASSERT_TRUE(doc) << doc.error().text();
    const auto& recorded = (*doc)["tiger_move.avi"]["corners_per_frame"];
    ASSERT_EQ(recorded.size(), 24u);
    int compared = 0;
    float worst = 0;
    while (s->cameraDevice()->frameCount() < recorded.size()) {
        eng().runFor(1.0 / 60);
        auto corners = tracker->corners("tiger");
        if (!corners || !s->shownFrame()) continue;
        const std::size_t shown = static_cast<std::size_t>(s->shownFrame()->index) - 1;
        std::array<glm::vec2, 4> truth;
        for (std::size_t i = 0; i < 4; ++i) {
            auto xy = engine::AssetJson::numbers(recorded[shown][i], 2, "corner");
            truth[i] = {xy[0], xy[1]};
        }
        worst = std::max(worst, largestCornerError(*corners, truth));
        ++compared;
        ASSERT_LT(compared, 2000);
    }
    // The corners belong to the frame shown with them.
    EXPECT_GT(compared, 10);
    EXPECT_LT(worst, 3.0f);
    EXPECT_EQ(s->trackedTargets(), std::vector<std::string>{"tiger"});
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "lost tiger"), 0);
}

namespace {

// The homography taking the unit square's corners (0,0), (1,0), (1,1), (0,1) to `quad`.
glm::mat3 squareToQuad(const std::array<glm::vec2, 4>& q) {
    const float dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dx3 = q[0].x - q[1].x + q[2].x - q[3].x;
    const float dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, dy3 = q[0].y - q[1].y + q[2].y - q[3].y;
    const float den = dx1 * dy2 - dx2 * dy1;
    const float g = (dx3 * dy2 - dx2 * dy3) / den, h = (dx1 * dy3 - dx3 * dy1) / den;
    // Column-major: m[column][row].
    return glm::mat3(q[1].x - q[0].x + g * q[1].x, q[1].y - q[0].y + g * q[1].y, g,
                     q[3].x - q[0].x + h * q[3].x, q[3].y - q[0].y + h * q[3].y, h,
                     q[0].x, q[0].y, 1.0f);
}

// Writes frames of `card` lying on `desk` at the given corners (frame pixels), one PNG each,
// named in order; the card's pixels are sampled through the inverse homography.
void writeCardFrames(const fs::path& dir, const CameraFrame& desk, const CameraFrame& card, int width, int height,
                     const std::vector<std::array<glm::vec2, 4>>& placements) {
    fs::create_directories(dir);
    for (std::size_t f = 0; f < placements.size(); ++f) {
        const glm::mat3 toUnit = glm::inverse(squareToQuad(placements[f]));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const glm::vec3 u = toUnit * glm::vec3(x + 0.5f, y + 0.5f, 1.0f);
                const float cu = u.x / u.z, cv = u.y / u.z;
                const CameraFrame* from = &desk;
                float sx = (x + 0.5f) * desk.width / width, sy = (y + 0.5f) * desk.height / height;
                if (cu >= 0 && cu < 1 && cv >= 0 && cv < 1) {
                    from = &card;
                    sx = cu * card.width;
                    sy = cv * card.height;
                }
                // Bilinear, so that a card moved by a fraction of a pixel looks moved.
                const float fx = std::clamp(sx - 0.5f, 0.0f, from->width - 1.0f), fy = std::clamp(sy - 0.5f, 0.0f, from->height - 1.0f);
                const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                const int x1 = std::min(x0 + 1, from->width - 1), y1 = std::min(y0 + 1, from->height - 1);
                const float ax = fx - x0, ay = fy - y0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int px, int py) { return from->rgba[(static_cast<std::size_t>(py) * from->width + px) * 4 + c]; };
                    const float v = (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
                    rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(std::lround(v));
                }
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame%03zu.png", f);
        ASSERT_TRUE(stbi_write_png((dir / name).string().c_str(), width, height, 3, rgb.data(), width * 3));
    }
}

}  // namespace

TEST_F(ImageTrackingSessionTest, TheModelStaysOnAMovingCardInEveryPictureShownWithIt) {
    // The tiger card, a little tilted away, slides across the desk in a portrait camera's
    // frames, speeding up to 10 px a frame and slowing down again, one camera frame each app
    // frame. In every frame, the card's corners projected from its anchor through the AR
    // camera lie on the card in the picture shown with them.
    constexpr int kWidth = 480, kHeight = 640;
    auto desk = engine::ar::ArImage::loadRgba(cardFrame("desk.jpg"));
    auto card = engine::ar::ArImage::loadRgba(cardImage("tiger"));
    ASSERT_TRUE(desk && card);
    const CameraIntrinsics k = CameraIntrinsics::fromFrame(kWidth, kHeight);
    const float cw = static_cast<float>(card->width), ch = static_cast<float>(card->height);
    const float distance = 2.6f;
    const glm::mat4 tilted = glm::rotate(glm::mat4(1.0f), glm::radians(-25.0f), glm::vec3(1, 0, 0)) * facingPose(distance);
    const std::vector<float> speeds = {0, 0, 0, 0, 0, 0, 1, 2, 4, 6, 8, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                                       10, 10, 10, 10, 10, 10, 8, 6, 4, 2, 1, 0, 0, 0, 0};
    std::vector<std::array<glm::vec2, 4>> truth;
    glm::vec2 moved(-90, -150);  // frame pixels from the frame's centre, at the card's distance
    for (float speed : speeds) {
        moved += glm::vec2(0.45f, 0.9f) * speed;
        const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(moved.x, -moved.y, 0) * (distance / k.fx)) * tilted;
        std::array<glm::vec2, 4> corners;
        const glm::vec2 uv[4] = {{0, 0}, {cw, 0}, {cw, ch}, {0, ch}};
        for (std::size_t i = 0; i < 4; ++i) {
            corners[i] = k.project(glm::vec3(pose * glm::vec4(targetPlanePoint(uv[i].x, uv[i].y, cw, ch), 1.0f)));
        }
        truth.push_back(corners);
    }
    const fs::path frames = root_ / "moving";
    writeCardFrames(frames, *desk, *card, kWidth, kHeight, truth);

    ArSession* s = makeSession();
    ASSERT_NE(s, nullptr);
    ImageTrackingBackend* tracker = backend(s);
    ASSERT_TRUE(eng().runUntil([&] { return tracker->ready(); }, 30));
    ASSERT_TRUE(ar().cameraInput(frames.string()));
    engine::Transform& anchor = s->transform().find("ImageTarget-tiger")->sceneObject().transform();
    engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);

    int compared = 0;
    float worst = 0;
    std::uint64_t lastShown = 0;
    for (std::size_t f = 0; f < speeds.size() + 4; ++f) {
        eng().runFrame();
        const auto& shown = s->shownFrame();
        ASSERT_NE(shown, nullptr);
        ASSERT_GE(shown->index, lastShown) << "the pictures come in order";
        lastShown = shown->index;
        if (s->trackedTargets() != std::vector<std::string>{"tiger"}) continue;
        // Screen pixels back into the shown frame's pixels (the picture is cover-cropped).
        const float sw = static_cast<float>(camera->pixelWidth()), sh = static_cast<float>(camera->pixelHeight());
        const float cover = coverScale(shown->width, shown->height, camera->pixelWidth(), camera->pixelHeight());
        std::array<glm::vec2, 4> projected;
        const glm::vec2 uv[4] = {{0, 0}, {cw, 0}, {cw, ch}, {0, ch}};
        for (std::size_t i = 0; i < 4; ++i) {
            const glm::vec3 world = glm::vec3(anchor.localToWorldMatrix() * glm::vec4(targetPlanePoint(uv[i].x, uv[i].y, cw, ch), 1.0f));
            const glm::vec3 screen = camera->worldToScreenPoint(world);
            projected[i] = {(screen.x - sw * 0.5f) / cover + shown->width * 0.5f,
                            shown->height * 0.5f - (screen.y - sh * 0.5f) / cover};
        }
        worst = std::max(worst, largestCornerError(projected, truth[static_cast<std::size_t>(shown->index) - 1]));
        ++compared;
    }
    EXPECT_GT(compared, 25) << "the card is followed through the whole slide";
    EXPECT_LT(worst, 3.0f);
}

TEST_F(ImageTrackingSessionTest, VideoFilesPlayAtTheirOwnRateAndStayOnTheirLastFrame) {
    auto opened = CameraSources::open(cardFrame("tiger_move.avi").string());
    ASSERT_TRUE(opened) << opened.error().text();
    auto& source = **opened;
    EXPECT_EQ(source.description(), "video file " + cardFrame("tiger_move.avi").string());
    // 15 frames a second: over 2 s of 60 app frames a second, all 24 frames, in order, then none.
    int frames = 0;
    for (int i = 0; i < 120; ++i) {
        eng().runFor(1.0 / 60);
        if (auto f = source.nextFrame(i / 60.0)) {
            ++frames;
            EXPECT_EQ(f->width, 320);
            EXPECT_EQ(f->height, 240);
            EXPECT_EQ(f->rgba.size(), 320u * 240u * 4u);
        }
    }
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 24);
    for (int i = 0; i < 60; ++i) {
        eng().runFor(1.0 / 60);
        if (source.nextFrame(2.0 + i / 60.0)) ++frames;
    }
    EXPECT_EQ(frames, 24);
}

TEST_F(ImageTrackingSessionTest, VideosThatCannotBeDecodedAndMissingDevicesAreRefusedWithTheReason) {
    const fs::path dir = root_ / "inputs";
    fs::create_directories(dir);
    std::ofstream(dir / "notes.avi") << "this is not a video at all";
    {
        // The clip cut off after its first few kilobytes.
        std::ifstream clip(cardFrame("tiger_move.avi"), std::ios::binary);
        std::vector<char> head(6000);
        clip.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(dir / "cut.avi", std::ios::binary).write(head.data(), clip.gcount());
    }
    struct Case {
        std::string input, message;
    };
    const Case cases[] = {
        {(dir / "notes.avi").string(), "cannot be opened as a video"},
        {"/dev/video97", "there is no such file or folder"},
    };
    for (const auto& c : cases) {
        auto st = ar().cameraInput(c.input);
        ASSERT_FALSE(st) << c.input;
        EXPECT_NE(st.error().text().find(c.message), std::string::npos) << st.error().text();
    }
    EXPECT_FALSE(CaptureFrameSource::openDevice("/dev/null"));
    EXPECT_FALSE(CaptureFrameSource::isDevice("/dev/videos"));
    EXPECT_TRUE(CaptureFrameSource::isDevice("/dev/video0"));

    // A clip cut short is refused at once, or plays what it has and then ends with one error
    // line; either way nothing breaks and the frames stop.
    auto cut = CameraSources::open((dir / "cut.avi").string());
    if (cut) {
        for (int i = 0; i < 120; ++i) {
            eng().runFor(1.0 / 60);
            (*cut)->nextFrame(i / 60.0);
        }
        EXPECT_EQ((*cut)->nextFrame(10.0), nullptr);
    } else {
        EXPECT_FALSE(cut.error().text().empty());
    }
}

}  // namespace
}  // namespace enginetest
