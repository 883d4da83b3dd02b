// The image tracker on the demo cards' generated camera frames: which card it finds, where,
// when it calls a card found or lost, its feature cache, and what it does with bad targets and
// bad frames. Frames are fed as a camera would, one each frame in the AR phase, with virtual
// time; the tracker's work runs on the engine's workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "engine/ar/ImageTrackingBackend.h"
#include "engine/ar/TargetPose.h"
#include "engine/core/Crypto.h"
#include "engine/core/Time.h"
#include "engine/runtime/Engine.h"
#include "tests/engine/ArFixtures.h"
#include "tests/engine/EngineFixture.h"

using engine::ar::CameraFrame;
using engine::ar::ImageTrackingBackend;
using engine::ar::TargetDefinition;
using engine::ar::TargetKind;
using engine::ar::TrackedTarget;
using enginetest::cardFrame;
using enginetest::cardImage;

namespace fs = std::filesystem;

namespace {

std::vector<TargetDefinition> demoCards() {
    std::vector<TargetDefinition> out;
    for (const char* name : {"tiger", "panda", "elephant"}) out.push_back({name, TargetKind::Image, cardImage(name), {}, 1.0f});
    return out;
}

class ImageTrackingBackendTest : public enginetest::EngineTest {
protected:
    void TearDown() override {
        if (hook_) eng().removePhaseHook(hook_);
        tracker_.reset();
        EngineTest::TearDown();
    }

    // A tracker for `targets`, fed by the AR phase of every frame, with its targets prepared.
    void start(std::vector<TargetDefinition> targets, fs::path cache = {}) {
        ImageTrackingBackend::Options o;
        o.cacheFolder = cache.empty() ? root_ / "writable/TargetCache" : cache;
        tracker_ = std::make_unique<ImageTrackingBackend>(o);
        tracker_->setTargets(std::move(targets));
        hook_ = eng().addPhaseHook(engine::FramePhase::AR, [this] {
            if (showing_) {
                auto f = std::make_shared<CameraFrame>(*showing_);
                f->index = ++frames_;
                f->time = engine::Time::time();
                tracker_->submitFrame(f);
            }
            const auto before = names();
            tracked_ = tracker_->tracked();
            for (const auto& t : tracked_) {
                if (std::find(before.begin(), before.end(), t.name) == before.end()) foundSince_.insert(t.name);
            }
        });
        ASSERT_TRUE(eng().runUntil([&] { return tracker_->ready(); }, 60));
    }
    void show(const std::string& file) {
        showing_ = enginetest::loadFrame(cardFrame(file));
        ASSERT_TRUE(showing_) << file;
        foundSince_.clear();
    }
    // Looks at one frame and waits for the outcome (no frame feeding in the AR phase).
    std::vector<std::string> step(const std::string& file) {
        auto frame = enginetest::loadFrame(cardFrame(file), ++frames_);
        const auto done = tracker_->counters().processed + 1;
        tracker_->submitFrame(frame);
        EXPECT_TRUE(eng().runUntil([&] {
            tracked_ = tracker_->tracked();
            return tracker_->counters().processed == done;
        }, 20));
        return names();
    }
    void stopFeeding() {
        eng().removePhaseHook(hook_);
        hook_ = 0;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& t : tracked_) n.push_back(t.name);
        return n;
    }
    bool runUntilTracked(const std::vector<std::string>& expected, double seconds = 20) {
        return eng().runUntil([&] { return names() == expected; }, seconds);
    }
    // Processed frames since now, until `n` more have been applied.
    bool runProcessed(std::uint64_t n, double seconds = 20) {
        const auto target = tracker_->counters().processed + n;
        return eng().runUntil([&] { return tracker_->counters().processed >= target; }, seconds);
    }

    template <class P>
    bool anyLine(P pred) const {
        const auto texts = log_.texts();
        return std::any_of(texts.begin(), texts.end(), pred);
    }

    std::unique_ptr<ImageTrackingBackend> tracker_;
    std::shared_ptr<const CameraFrame> showing_;
    std::vector<TrackedTarget> tracked_;
    std::set<std::string> foundSince_;  // names newly reported since the last show()
    std::uint64_t frames_ = 0;
    std::uint64_t hook_ = 0;
};

TEST_F(ImageTrackingBackendTest, EachCardIsFoundInItsFramesWhereTheGeneratorPutItAndNoOtherCardIs) {
    start(demoCards());
    const auto truths = enginetest::frameTruths();
    ASSERT_FALSE(truths.empty());
    for (const char* file : {"tiger_2.jpg", "panda_3.jpg", "elephant_2.jpg", "tiger_1.jpg"}) {
        SCOPED_TRACE(file);
        const auto& truth = truths.at(file);
        show(file);
        ASSERT_TRUE(runUntilTracked({truth.target}));
        EXPECT_EQ(foundSince_, std::set<std::string>{truth.target});
        // Smoothed corners where the generator drew the card, and a pose that projects there.
        ASSERT_TRUE(runProcessed(3));
        auto corners = tracker_->corners(truth.target);
        ASSERT_TRUE(corners);
        EXPECT_LT(enginetest::largestCornerError(*corners, truth.corners), 1.5f);
        const auto k = engine::ar::CameraIntrinsics::fromFrame(showing_->width, showing_->height);
        // (The generator's own pinhole is not quite the camera of the conventions: a pose fits
        // its four corners to within a couple of pixels, not exactly.)
        const auto projected = engine::ar::TargetPose::project(tracked_.at(0).cameraFromTarget, 560, 800, k);
        EXPECT_LT(enginetest::largestCornerError(projected, truth.corners), 3.0f);
        // The card faces the camera: its Y (out of the page) points towards the viewer (+Z of view space).
        EXPECT_GT(tracked_.at(0).cameraFromTarget[1][2], 0.3f);
        EXPECT_LT(tracked_.at(0).cameraFromTarget[3][2], 0.0f) << "the card lies in front of the camera";
    }
}

TEST_F(ImageTrackingBackendTest, FoundAfterThreeFramesInARowLostAfterFiveWithoutIt) {
    start(demoCards());
    stopFeeding();
    const std::vector<std::string> none, tiger{"tiger"};
    // A card seen twice, then a frame without it: not found yet, and counting starts again.
    EXPECT_EQ(step("tiger_1.jpg"), none);
    EXPECT_EQ(step("tiger_1.jpg"), none);
    EXPECT_EQ(step("desk.jpg"), none);
    for (int i = 1; i < ImageTrackingBackend::kFoundAfter; ++i) EXPECT_EQ(step("tiger_1.jpg"), none) << i;
    EXPECT_EQ(step("tiger_1.jpg"), tiger);
    // Misses short of kLostAfter keep it (with its last pose); a sighting in between starts the count again.
    for (int i = 1; i < ImageTrackingBackend::kLostAfter; ++i) EXPECT_EQ(step("desk.jpg"), tiger) << i;
    EXPECT_EQ(step("tiger_2.jpg"), tiger);
    for (int i = 1; i < ImageTrackingBackend::kLostAfter; ++i) EXPECT_EQ(step("desk.jpg"), tiger) << i;
    EXPECT_EQ(step("desk.jpg"), none);
    // The panda card after the tiger: never the tiger again.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(step("panda_1.jpg"), i + 1 < ImageTrackingBackend::kFoundAfter ? none : std::vector<std::string>{"panda"});

    // One line for each change (none for the frames between), with the figures that decided it.
    const std::regex change(R"(Image tracker: (\w+) (found|lost) \(matches (\d+), inliers (\d+), ratio (\d\.\d\d)\))");
    std::vector<std::string> changes;
    for (const auto& line : log_.texts()) {
        std::smatch m;
        if (line.find(" found") == std::string::npos && line.find(" lost") == std::string::npos) continue;
        ASSERT_TRUE(std::regex_match(line, m, change)) << line;
        changes.push_back(m[1].str() + " " + m[2].str());
        const int matches = std::stoi(m[3].str()), inliers = std::stoi(m[4].str());
        EXPECT_LE(inliers, matches) << line;
        EXPECT_NEAR(std::stod(m[5].str()), static_cast<double>(inliers) / matches, 0.005) << line;
        // A card is found on many agreeing points (the detector asks for 12 at least).
        if (m[2] == "found") {
            EXPECT_GE(inliers, 12) << line;
        }
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"tiger found", "tiger lost", "panda found"}));
}

TEST_F(ImageTrackingBackendTest, AmongEveryProductOfTheDemoEachPhotoFindsItsOwnCardAndNoLookAlike) {
    // Every printed product of the demo content in one session, as a scan with all lines
    // downloaded holds them: the calendar's pages and the season cards share their design.
    std::vector<TargetDefinition> all;
    for (const auto& set : fs::directory_iterator(enginetest::kDemo)) {
        if (!fs::is_directory(set.path() / "target")) continue;
        for (const auto& f : fs::directory_iterator(set.path() / "target")) {
            if (f.path().extension() == ".png") all.push_back({f.path().stem().string(), TargetKind::Image, f.path(), {}, 1.0f});
        }
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_GE(all.size(), 13u);
    start(all);
    int frames = 0;
    for (const char* list : {"frames.json", "products.json", "dinosaurs.json"}) {
        for (const auto& [file, truth] : enginetest::frameTruths(list)) {
            if (truth.target.empty() || cardFrame(file).extension() != ".jpg") continue;  // photos, not clips
            SCOPED_TRACE(file);
            ++frames;
            show(file);
            ASSERT_TRUE(runUntilTracked({truth.target})) << "tracked: " << (names().empty() ? "nothing" : names()[0]);
            ASSERT_TRUE(runProcessed(4));
            EXPECT_EQ(foundSince_, std::set<std::string>{truth.target});
            auto corners = tracker_->corners(truth.target);
            ASSERT_TRUE(corners);
            EXPECT_LT(enginetest::largestCornerError(*corners, truth.corners), 2.0f);
            // Away from the card before the next one.
            show("desk.jpg");
            ASSERT_TRUE(runUntilTracked({}));
        }
    }
    EXPECT_GE(frames, 20);
}

TEST_F(ImageTrackingBackendTest, ACardTiltedSixtyToSeventyDegreesIsFoundWhereItLies) {
    start(demoCards());
    auto desk = enginetest::loadFrame(cardFrame("desk.jpg"));
    auto tiger = engine::ar::ArImage::loadRgba(cardImage("tiger"));
    ASSERT_TRUE(desk && tiger);
    struct Case {
        double height, tilt, spin;
    };
    // Card heights in the frame before the tilt shortens them; turned every way.
    const Case cases[] = {{420, 60, 10}, {440, 65, -35}, {460, 70, 80}, {430, 65, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE("tilt " + std::to_string(c.tilt) + ", turn " + std::to_string(c.spin));
        std::array<glm::vec2, 4> truth;
        showing_ = std::make_shared<CameraFrame>(enginetest::photograph(*desk, *tiger, c.height, c.tilt, c.spin, truth));
        for (const auto& p : truth) ASSERT_TRUE(p.x > 0 && p.y > 0 && p.x < desk->width && p.y < desk->height) << p.x << "," << p.y;
        foundSince_.clear();
        ASSERT_TRUE(runUntilTracked({"tiger"}));
        ASSERT_TRUE(runProcessed(4));
        auto corners = tracker_->corners("tiger");
        ASSERT_TRUE(corners);
        EXPECT_LT(enginetest::largestCornerError(*corners, truth), 3.0f);
        show("desk.jpg");
        ASSERT_TRUE(runUntilTracked({}));
    }
}

TEST_F(ImageTrackingBackendTest, AFoundCardIsFollowedWithoutDetectingItAgain) {
    start(demoCards());
    show("panda_1.jpg");
    ASSERT_TRUE(runUntilTracked({"panda"}));
    const auto detections = tracker_->counters().detections;
    ASSERT_TRUE(runProcessed(12));
    EXPECT_EQ(tracker_->counters().detections, detections);
    EXPECT_EQ(names(), std::vector<std::string>{"panda"});
}

TEST_F(ImageTrackingBackendTest, FramesNeverWaitForTheWorkerAndTheNewestWaitingFrameIsTheOneLookedAt) {
    start(demoCards());
    stopFeeding();
    auto tiger = enginetest::loadFrame(cardFrame("tiger_1.jpg"));
    auto desk = enginetest::loadFrame(cardFrame("desk.jpg"));
    // Within one frame: the first is taken to work at once, the next ones replace each other.
    tracker_->submitFrame(desk);
    for (int i = 0; i < 4; ++i) tracker_->submitFrame(desk);
    tracker_->submitFrame(tiger);
    EXPECT_EQ(tracker_->counters().replaced, 4u);
    EXPECT_TRUE(tracker_->tracked().empty());
    ASSERT_TRUE(eng().runUntil([&] {
        tracker_->tracked();
        return tracker_->counters().processed == 2;
    }, 20));
    EXPECT_EQ(tracker_->counters().submitted, 6u);
}

TEST_F(ImageTrackingBackendTest, ResetForgetsAtOnceAndSwitchingImagesOffReportsNothing) {
    start(demoCards());
    show("elephant_1.jpg");
    ASSERT_TRUE(runUntilTracked({"elephant"}));
    tracker_->reset();
    EXPECT_TRUE(tracker_->tracked().empty());
    ASSERT_TRUE(runUntilTracked({"elephant"}));

    tracker_->enable(TargetKind::Image, false);
    EXPECT_TRUE(tracker_->tracked().empty());
    foundSince_.clear();
    eng().runFor(0.5);
    EXPECT_TRUE(foundSince_.empty());
    EXPECT_TRUE(names().empty());
    tracker_->enable(TargetKind::Image, true);
    ASSERT_TRUE(runUntilTracked({"elephant"}));
}

TEST_F(ImageTrackingBackendTest, ASecondStartReadsTheFeatureCacheNamedByTheImagesMd5) {
    const fs::path cache = root_ / "cache";
    start(demoCards(), cache);
    auto md5 = engine::Crypto::md5HexOfFile(cardImage("tiger"));
    ASSERT_TRUE(md5);
    EXPECT_TRUE(fs::is_regular_file(cache / (*md5 + ".features")));
    EXPECT_TRUE(anyLine([](const std::string& t) {
        return t == "Image tracker: 3 image targets ready (0 from the feature cache, 3 extracted)";
    }));

    // A damaged cache file is extracted again (and rewritten); the others are read.
    std::ofstream(cache / (*md5 + ".features"), std::ios::binary | std::ios::trunc) << "OSTRTGTF garbage";
    stopFeeding();
    start(demoCards(), cache);
    const auto texts = log_.texts();
    EXPECT_TRUE(std::count(texts.begin(), texts.end(),
                           "Image tracker: 3 image targets ready (2 from the feature cache, 1 extracted)") == 1);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("Image target tiger: the feature cache ") && t.ends_with("extracting again");
    }));
    show("tiger_3.jpg");
    EXPECT_TRUE(runUntilTracked({"tiger"}));
}

TEST_F(ImageTrackingBackendTest, BadTargetImagesAreLeftOutWithAnErrorNamingThemAndTheRestStillWork) {
    const fs::path dir = root_ / "targets";
    fs::create_directories(dir);
    // A PNG cut in half, a file that is no image, a picture of a few pixels, a flat picture.
    auto png = engine::ar::ArImage::readFile(cardImage("panda"));
    ASSERT_TRUE(png);
    std::ofstream(dir / "cut.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size() / 2);
    std::ofstream(dir / "text.png", std::ios::binary) << "not a picture";
    enginetest::writePng(dir / "tiny.png", 8, 8, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    enginetest::writePng(dir / "flat.png", 400, 300, [](int, int) { return 128; });
    auto cards = demoCards();
    cards.push_back({"cut", TargetKind::Image, dir / "cut.png", {}, 1.0f});
    cards.push_back({"text", TargetKind::Image, dir / "text.png", {}, 1.0f});
    cards.push_back({"missing", TargetKind::Image, dir / "missing.png", {}, 1.0f});
    cards.push_back({"tiny", TargetKind::Image, dir / "tiny.png", {}, 1.0f});
    cards.push_back({"flat", TargetKind::Image, dir / "flat.png", {}, 1.0f});
    cards.push_back({"box", TargetKind::Object, dir / "box.obj", {}, 1.0f});
    start(cards);
    const auto texts = log_.texts();
    auto logged = [&](const std::string& start, const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.starts_with(start) && t.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Image target cut: " + (dir / "cut.png").string(), "cut short"));
    EXPECT_TRUE(logged("Image target text: " + (dir / "text.png").string(), "not a PNG or JPEG image"));
    EXPECT_TRUE(logged("Image target missing: " + (dir / "missing.png").string(), "does not exist"));
    EXPECT_TRUE(logged("Image target tiny: ", "too small to be recognised"));
    EXPECT_TRUE(logged("Image target flat: ", "too little texture"));
    EXPECT_TRUE(logged("Image tracker: box is an object target", ""));
    EXPECT_EQ(tracker_->targetNames(), (std::vector<std::string>{"tiger", "panda", "elephant"}));
    show("panda_2.jpg");
    EXPECT_TRUE(runUntilTracked({"panda"}));
}

TEST_F(ImageTrackingBackendTest, UnusableFramesAreRefusedWithOneLineAndAFrameOfAnotherSizeStartsAfresh) {
    start(demoCards());
    auto broken = std::make_shared<CameraFrame>();
    broken->width = 640;
    broken->height = 480;
    broken->rgba.assign(100, 0);
    broken->index = 7;
    for (int i = 0; i < 3; ++i) tracker_->submitFrame(broken);
    auto empty = std::make_shared<CameraFrame>();
    tracker_->submitFrame(empty);
    EXPECT_EQ(tracker_->counters().refused, 4u);
    const auto texts = log_.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "Image tracker: camera frame 7 is not looked at: it holds 100 bytes, not the 1228800 of 640 × "
                         "480 RGBA pixels"),
              1);

    // Frames as small as may be, and slivers, are looked at without complaint.
    for (auto [w, h] : {std::pair{16, 16}, std::pair{17, 900}, std::pair{900, 17}}) {
        auto small = std::make_shared<CameraFrame>();
        small->width = w;
        small->height = h;
        small->rgba.assign(static_cast<std::size_t>(w * h * 4), 90);
        const auto before = tracker_->counters().processed;
        tracker_->submitFrame(small);
        ASSERT_TRUE(eng().runUntil([&] {
            tracker_->tracked();
            return tracker_->counters().processed > before;
        }, 20)) << w << " x " << h;
    }
    EXPECT_FALSE(anyLine([](const std::string& t) { return t.find("could not be looked at") != std::string::npos; }));

    show("tiger_1.jpg");
    ASSERT_TRUE(runUntilTracked({"tiger"}));
    // The same view at half the size: the tracker says so, looks again and finds the card.
    auto half = std::make_shared<CameraFrame>();
    half->width = showing_->width / 2;
    half->height = showing_->height / 2;
    half->rgba.resize(static_cast<std::size_t>(half->width * half->height * 4));
    for (int y = 0; y < half->height; ++y) {
        for (int x = 0; x < half->width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += showing_->rgba[static_cast<std::size_t>(((2 * y + dy) * showing_->width + 2 * x + dx) * 4 + c)];
                half->rgba[static_cast<std::size_t>((y * half->width + x) * 4 + c)] = static_cast<std::uint8_t>(sum / 4);
            }
        }
    }
    showing_ = half;
    ASSERT_TRUE(runProcessed(4));
    EXPECT_TRUE(anyLine([](const std::string& t) {
        return t == "Image tracker: the camera frames changed size from 640 × 480 to 320 × 240; looking for the targets again";
    }));
    EXPECT_EQ(names(), std::vector<std::string>{"tiger"});
}

}  // namespace
