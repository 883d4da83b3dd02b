// The dinosaur boxes as a child meets them, with the real executable on the demo content served
// by nginx and reporting to the reference backend, the sound written to a file: the demo's
// dinosaur drive script (scripts/demo-dinosaurs.txt) scrolls the home list, downloads the
// boxes and scans the tyrannosaur's lid with camera frames through the image tracker; the
// bones show under the magnifier, the head's narration plays when the magnifier is over it,
// the jump button lets the tyrannosaur out onto its land, and it eats and walks. Then the
// stand-alone dinosaur scene (scripts/demo-dinosaur-scene.txt) scans the stegosaurus's lid
// without the main menu, then the sky calendar's balloon page on the same tracker. The
// narrations and effects are in the WAV at the times the terminal prints; every scan is stored
// by the backend; no error line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/BackendFixture.h"
#include "tests/app/JourneyFixtures.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"
#include "tests/fixtures/Screenshots.h"

namespace {

namespace fs = std::filesystem;

using journeytest::playedAll;
using testfixtures::Shot;

Shot load(const fs::path& file) { return testfixtures::loadShot(file); }

// Pixels of the x-ray (dark and blue) in the middle of the screen, where the magnifier is.
int xrayPixels(const Shot& s) {
    int n = 0;
    if (s.w != 1080) return -1;
    for (int y = 560; y < 1360; y += 2) {
        for (int x = 240; x < 840; x += 2) {
            const int r = s.channel(x, y, 0), g = s.channel(x, y, 1), b = s.channel(x, y, 2);
            if (b > 40 && b > r + 25 && r < 70 && g < 90) ++n;
        }
    }
    return n;
}

// Pixels of the middle of the screen where two shots differ clearly.
int differing(const Shot& a, const Shot& b) {
    int n = 0;
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return -1;
    for (int y = 500; y < 1400; y += 2) {
        for (int x = 200; x < 880; x += 2) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(a.channel(x, y, c) - b.channel(x, y, c));
            if (sum > 90) ++n;
        }
    }
    return n;
}

class DinosaurJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("ostrel-dinosaur-journey-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "server");
        fs::create_directories(root_ / "build/demo/shots");
        fs::create_directories(root_ / "writable");
        // The scripts name their files from the repository's root, as scripts/demo runs them.
        fs::create_directory_symlink(OSTREL_SOURCE_DIR "/data", root_ / "data");
        fs::create_directory_symlink(OSTREL_SOURCE_DIR "/content", root_ / "content");
        // The demo's first launch has given the consent.
        std::ofstream(root_ / "writable/settings.json") << R"({"data": {"int": 1}})";
    }
    void TearDown() override {
        server_.reset();
        fs::remove_all(root_);
    }
    testfixtures::CommandResult app(const std::string& args) {
        return testfixtures::runCommand("cd " + root_.string() + " && " + OSTREL_BINARY_DIR + "/ostrel-ar --packaged packaged --writable writable " +
                                        args + " --set accountServer=" + backend_.url() + " --set pointServer=" + backend_.url());
    }
    std::vector<int> scans() {
        std::vector<int> ids;
        for (const auto& post : backend_.posts()) {
            if (post.kind == "scan" && post.productId) ids.push_back(*post.productId);
        }
        return ids;
    }

    fs::path root_;
    backendtest::LoopbackBackend backend_{"dinosaur-journey"};
    std::unique_ptr<testfixtures::NginxServer> server_;
};

TEST_F(DinosaurJourneyTest, TheBonesBoxTheLivingBoxAndTheStandAloneSceneAgainstAServerAndTheBackend) {
    server_ = std::make_unique<testfixtures::NginxServer>(root_ / "server");
    auto built = testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " OSTREL_SOURCE_DIR "/content/demo --server " +
                                          (root_ / "server").string() + " --server-url " + server_->url() + " --packaged " +
                                          (root_ / "packaged").string() + " --packaged-files " OSTREL_SOURCE_DIR "/data/packaged");
    ASSERT_EQ(built.status, 0) << built.out;

    auto r = app("--script " OSTREL_SOURCE_DIR "/scripts/demo-dinosaurs.txt --audio-out dinosaurs.wav --clock 2027-01-04T09:41");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window \"UIDinosaur_Template\" shows"), std::string::npos) << r.out;
    EXPECT_EQ(scans(), (std::vector<int>{6001, 6001})) << "the bones box and the living box, stored by the backend";

    // The head's narration, then the tail's; the living tyrannosaur's eating and its bites,
    // its walking and its footsteps: each where the terminal says, and heard.
    const enginetest::WavData wav = enginetest::readWav(root_ / "dinosaurs.wav");
    ASSERT_GT(wav.rate, 0);
    for (const char* name : {"bawanglong_headpos", "bawanglong_tailpos", "Audio_BWL_EatIntro", "Effect_BWL_Eat", "Audio_BWL_WalkIntro",
                             "Effect_BWL_Walk"}) {
        const auto starts = playedAll(r.out, name);
        ASSERT_FALSE(starts.empty()) << name << "\n" << r.out;
        const auto from = static_cast<std::size_t>(starts.front().at * wav.rate);
        const auto to = static_cast<std::size_t>((starts.front().at + std::min(starts.front().length, 0.5)) * wav.rate);
        EXPECT_GT(wav.peak(0, from, to), 1500) << name << " is heard at " << starts.front().at << " s";
    }
    const double eat = playedAll(r.out, "Audio_BWL_EatIntro").front().at;
    const auto bites = playedAll(r.out, "Effect_BWL_Eat");
    ASSERT_EQ(bites.size(), 3u) << "the eating clip's three bites";
    EXPECT_GT(bites[0].at - eat, 2.7) << "\"eat\" 2 s after the press, its first bite 0.75 s into the clip";
    EXPECT_LT(bites[0].at - eat, 3.3);
    EXPECT_GE(playedAll(r.out, "Effect_BWL_Walk").size(), 2u) << "footsteps while it walks";
    EXPECT_NE(r.out.find("caption \"霸王龙吃肉，<color=#FF6F4F>牙齿又大又尖</color>。\""), std::string::npos) << "its caption from the text table";

    // The shots: the body, then the bones under the magnifier (over the head later), then the
    // living tyrannosaur on its land.
    const fs::path shots = root_ / "build/demo/shots";
    const Shot opening = load(shots / "dino-02-opening.png");
    const Shot bones = load(shots / "dino-03-bones.png");
    const Shot head = load(shots / "dino-04-magnifier-head.png");
    const Shot living = load(shots / "dino-05-living.png");
    ASSERT_EQ(opening.w, 1080);
    EXPECT_LT(xrayPixels(opening), 50) << "no bones before the magnifier";
    EXPECT_GT(xrayPixels(bones), 2000) << "the bones show through the magnifier";
    EXPECT_GT(xrayPixels(head), 2000);
    EXPECT_LT(xrayPixels(living), 50) << "no bones in stage 2";
    EXPECT_GT(differing(living, bones), 3000) << "the tyrannosaur and its land stand on the box";

    // The stand-alone scene: no main menu; the stegosaurus's lid opens its bones box.
    auto scene = app("--set gameScene=DinosaurScene --script " OSTREL_SOURCE_DIR "/scripts/demo-dinosaur-scene.txt --clock 2027-01-04T10:00");
    ASSERT_EQ(scene.status, 0) << scene.out;
    EXPECT_EQ(scene.out.find("[error]"), std::string::npos) << scene.out;
    EXPECT_NE(scene.out.find("started in scene"), std::string::npos);
    EXPECT_EQ(scene.out.find("window \"UIMainWindow\" shows"), std::string::npos) << "no main menu";
    EXPECT_GT(xrayPixels(load(shots / "scene-01-bones.png")), 2000);
    EXPECT_GE(playedAll(scene.out, "Effect_JL_Walk").size(), 2u);
    // The sky calendar runs in the same scene, on the same tracker: its balloon page opens.
    EXPECT_NE(scene.out.find("window \"UILookSkyRili\" shows"), std::string::npos) << scene.out;
    EXPECT_GT(differing(load(shots / "scene-04-balloon.png"), load(shots / "scene-03-scanning.png")), 3000)
        << "the balloon floats above its page";
    EXPECT_EQ(scans(), (std::vector<int>{6001, 6001, 6003, 6003, 4001})) << "the balloon page reported as the calendar's";
}

}  // namespace
