// The image tracker inside the AR session, as the app uses it: the session's camera shows the
// generated camera frames (still images and a video clip) and the session raises found and
// lost on the demo cards' targets from what the tracker sees. And the video and camera-device
// inputs themselves: pacing, the end of a clip, and inputs that cannot be read.
#include <gtest/gtest.h>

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
        ImageTrackingBackend::install(ar(), root_ / "writable/TargetCache");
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
        if (!corners) continue;
        const std::size_t shown = static_cast<std::size_t>(s->cameraDevice()->frameCount()) - 1;
        std::array<glm::vec2, 4> truth;
        for (std::size_t i = 0; i < 4; ++i) {
            auto xy = engine::AssetJson::numbers(recorded[shown][i], 2, "corner");
            truth[i] = {xy[0], xy[1]};
        }
        worst = std::max(worst, largestCornerError(*corners, truth));
        ++compared;
        ASSERT_LT(compared, 2000);
    }
    // The card moves a few pixels a frame and the tracker lags the camera by a frame or so.
    EXPECT_GT(compared, 10);
    EXPECT_LT(worst, 10.0f);
    EXPECT_EQ(s->trackedTargets(), std::vector<std::string>{"tiger"});
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "lost tiger"), 0);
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
