// The season cards, the kites, the sky calendar and the aerospace mouse pad as a returning user
// meets them: the demo's own drive script of each line (scripts/demo-<line>.txt) on the real
// executable, with the demo content served by nginx on loopback, reports going to the reference
// backend and the sound written to a file. Each line's content is downloaded from the home
// screen and its products are scanned from camera frames through the image tracker: the
// narrations are in the sound file where the terminal says they start, the scans are stored by
// the backend, and the model's pixels are where its product lies in the camera picture (on it,
// or for a kite in the air above it). No error line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/BackendFixture.h"
#include "tests/app/JourneyFixtures.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;
using namespace journeytest;

struct Sound {
    const char* name;
    const char* channel;
};

struct Line {
    const char* script;           // scripts/demo-<script>.txt
    std::vector<Sound> sounds;    // each heard where the terminal says it starts
    std::vector<int> products;    // the scans the backend stores, in order
    const char* frame;            // the camera frame of the product compared
    const char* withModel;        // the shot with its model, and the same frame without it
    const char* cleared;
    bool inTheAir;                // the model flies above its product (the kites)
    std::vector<const char*> seen;  // terminal lines of the journey
};

// Where a product lies on the screen: its corners in the camera frame (frames/products.json),
// through the cover-crop of the 1080 x 1920 screen.
Region onScreen(const std::string& frame) {
    std::ifstream in(OSTREL_SOURCE_DIR "/content/demo/frames/products.json");
    const nlohmann::json index = nlohmann::json::parse(in);
    const auto& f = index.at(frame);
    const double fw = f.at("size")[0], fh = f.at("size")[1];
    const double scale = std::max(1080.0 / fw, 1920.0 / fh);
    const double dx = (fw * scale - 1080.0) / 2, dy = (fh * scale - 1920.0) / 2;
    Region r{1 << 30, 1 << 30, -1, -1};
    for (const auto& c : f.at("corners")) {
        const int x = static_cast<int>(c[0].get<double>() * scale - dx), y = static_cast<int>(c[1].get<double>() * scale - dy);
        r.left = std::min(r.left, x), r.right = std::max(r.right, x);
        r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
    }
    return r;
}

void journey(const Line& line) {
    const std::string name = line.script;
    backendtest::LoopbackBackend backend(name + "-journey");
    const fs::path root = fs::temp_directory_path() / ("ostrel-" + name + "-journey-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "server");
    fs::create_directories(root / "build/demo/shots");
    fs::create_directories(root / "writable");
    // The consent was given on an earlier launch.
    std::ofstream(root / "writable/settings.json") << R"({ "data": { "int": 1 } })";
    // The script names its files from the repository's root, as scripts/demo runs it.
    fs::create_directory_symlink(OSTREL_SOURCE_DIR "/data", root / "data");
    fs::create_directory_symlink(OSTREL_SOURCE_DIR "/content", root / "content");
    testfixtures::CommandResult r;
    {
        testfixtures::NginxServer server(root / "server");
        auto built = buildDemoContent(root / "server", server.url(), root / "packaged");
        ASSERT_EQ(built.status, 0) << built.out;
        r = testfixtures::runCommand("cd " + root.string() + " && " + OSTREL_BINARY_DIR +
                                     "/ostrel-ar --packaged packaged --writable writable --script " OSTREL_SOURCE_DIR
                                     "/scripts/demo-" + name + ".txt --audio-out journey.wav --clock 2027-01-04T09:41"
                                     " --set accountServer=" + backend.url() + " --set pointServer=" + backend.url());
    }
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;
    for (const char* seen : line.seen) EXPECT_NE(r.out.find(seen), std::string::npos) << seen << "\n" << r.out;

    // Every sound is heard in the file from where the terminal says it starts, and the file is
    // silent before the first of them.
    const enginetest::WavData wav = enginetest::readWav(root / "journey.wav");
    ASSERT_GT(wav.frames(), 0u);
    double first = 1e9;
    for (const Sound& s : line.sounds) {
        const Played p = played(r.out, s.name, s.channel);
        ASSERT_GE(p.at, 0) << s.name << "\n" << r.out;
        first = std::min(first, p.at);
        const auto from = static_cast<std::size_t>(p.at * wav.rate);
        const auto to = static_cast<std::size_t>((p.at + std::min(p.length, 1.5)) * wav.rate);
        EXPECT_GT(wav.peak(0, from, to), 1500) << s.name << " is heard";
    }
    const std::size_t loud = wav.firstLoud(300);
    if (line.sounds.empty()) {
        EXPECT_EQ(loud, std::string::npos) << "the line plays no sound";
    } else {
        ASSERT_NE(loud, std::string::npos);
        EXPECT_GE(static_cast<double>(loud) / wav.rate, first - 0.05) << "nothing is heard before the first sound starts";
    }

    // The scans reached the backend, signed (it stores only what it checked).
    std::vector<int> scanned;
    for (const auto& post : backend.posts()) {
        if (post.kind == "scan" && post.productId) scanned.push_back(*post.productId);
    }
    EXPECT_EQ(scanned, line.products);

    // The model is drawn where its product lies: compared with the same camera picture once the
    // back button cleared it.
    const fs::path shots = root / "build/demo/shots";
    const Shot with = load(shots / line.withModel), without = load(shots / line.cleared);
    ASSERT_EQ(with.w, 1080);
    ASSERT_EQ(without.w, 1080);
    const Difference model = differ(with, without);
    const Region product = onScreen(line.frame);
    EXPECT_GT(model.pixels, 1500) << "the model is drawn";
    const int centre = (model.left + model.right) / 2;
    EXPECT_GT(centre, product.left);
    EXPECT_LT(centre, product.right);
    if (line.inTheAir) {
        EXPECT_LT(model.top, product.top - 100) << "in the air above its print";
    } else {
        EXPECT_GT(model.bottom, product.top) << "standing on its product";
        EXPECT_LT(model.top, product.bottom);
    }
    fs::remove_all(root);
}

TEST(ProductJourneyTest, TheSpringCardsTreeBlossomsAndItsPoemFollowsItsNarration) {
    journey({"seasons",
             {{"spring_audioa", "AudioManager"}, {"spring_audiob", "AudioManager"}, {"winter_audioa", "AudioManager"}},
             {2001, 2004},
             "spring_1.jpg",
             "season-1-spring.png",
             "season-3-spring-cleared.png",
             false,
             {"window \"SeasonUIPanel\" shows"}});
}

TEST(ProductJourneyTest, TheKitesFlyAboveTheirPrintsWithTheirSounds) {
    journey({"kites",
             {{"swallow_sound", "swallow_model"}, {"goldfish_sound", "goldfish_model"}},
             {3001, 3002},
             "swallow_1.jpg",
             "kite-1-swallow.png",
             "kite-3-swallow-cleared.png",
             true,
             {"window \"ARKiteUIPanel\" shows"}});
}

TEST(ProductJourneyTest, TheCalendarsBalloonFloatsToItsMusicRisesAtATouchAndItsTabsNarrate) {
    journey({"skycalendar",
             {{"skyrili_bgm", "BgmAudio"}, {"balloon_interact", "EffectAudio"}, {"balloon_profilesound", "VoiceOverAudio"},
              {"balloon_flysound", "VoiceOverAudio"}},
             {4001},
             "balloon_1.jpg",
             "skycalendar-1-balloon.png",
             "skycalendar-6-cleared.png",
             false,
             {"window \"UILookSkyRili\" shows", "sound \"ABL11_Button\" on EffectAudio"}});
}

TEST(ProductJourneyTest, TheMousePadsRocketAndSatelliteStandOnTheirPicturesInSilence) {
    journey({"mousepad", {}, {5001, 5002}, "rocket_1.jpg", "mousepad-1-rocket.png", "mousepad-3-rocket-cleared.png", false, {}});
}

}  // namespace
