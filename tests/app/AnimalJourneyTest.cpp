// The animal cards as a new user meets them: the demo's own first-launch drive script
// (scripts/demo-journey.txt) on the demo content, reporting to the reference backend, with the
// sound written to a file. Home, the animal cards downloaded, scanning, the tiger card: the
// tiger stands on it with its window and its title narration; a finger turns it, two fingers
// make it bigger, left alone it glides back; "Right" shows its bionic counterpart with that
// narration; the back button clears it and the panda card opens the same way. Both scans reach
// the backend as signed reports. No error line. Run again with a fresh writable folder from
// the same clock, the journey gives the same screenshots and the same sound file, byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/BackendFixture.h"
#include "tests/app/JourneyFixtures.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

using namespace journeytest;

// The demo's first launch in `root` (a fresh writable folder), its shots in build/demo/shots
// and its sound in journey.wav; the app's clock starts at the same moment on every run.
testfixtures::CommandResult runJourney(const fs::path& root, const backendtest::LoopbackBackend& backend) {
    fs::remove_all(root);
    fs::create_directories(root / "build/demo/shots");
    // The script names its files from the repository's root, as scripts/demo runs it.
    fs::create_directory_symlink(OSTREL_SOURCE_DIR "/data", root / "data");
    fs::create_directory_symlink(OSTREL_SOURCE_DIR "/content", root / "content");
    return testfixtures::runCommand("cd " + root.string() + " && " + OSTREL_BINARY_DIR +
                                    "/ostrel-ar --writable writable --script " OSTREL_SOURCE_DIR "/scripts/demo-journey.txt"
                                    " --audio-out journey.wav --clock 2027-01-04T09:41 --set accountServer=" + backend.url() +
                                    " --set pointServer=" + backend.url());
}

TEST(AnimalJourneyTest, TheTigerAndThePandaCardsComeAliveAndAreReported) {
    backendtest::LoopbackBackend backend("animal-journey");
    const fs::path base = fs::temp_directory_path() / ("ostrel-animal-journey-" + std::to_string(::getpid()));
    const fs::path root = base / "first";
    auto r = runJourney(root, backend);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window \"UIAnimalPanel\" shows"), std::string::npos) << r.out;

    // The narrations of the tiger (title, then bionic) and the panda, each audible in the file.
    const enginetest::WavData wav = enginetest::readWav(root / "journey.wav");
    for (const char* name : {"tiger_titlesound", "tiger_bionicsound", "panda_titlesound"}) {
        const Played s = played(r.out, name, "VoiceOverAudio");
        ASSERT_GE(s.at, 0) << name << "\n" << r.out;
        const auto from = static_cast<std::size_t>(s.at * wav.rate);
        const auto to = static_cast<std::size_t>((s.at + std::min(s.length, 2.0)) * wav.rate);
        EXPECT_GT(wav.peak(0, from, to), 2000) << name << " is heard";
    }
    EXPECT_LT(played(r.out, "tiger_titlesound", "VoiceOverAudio").at, played(r.out, "tiger_bionicsound", "VoiceOverAudio").at);

    // The shots: the tiger stands on the card (compared with the same camera picture once the
    // back button cleared it).
    const fs::path shots = root / "build/demo/shots";
    const Shot cleared = load(shots / "11-tiger-cleared.png");
    ASSERT_EQ(cleared.w, 1080);
    const Shot tiger = load(shots / "06-tiger.png");
    const Difference standing = differ(tiger, cleared);
    EXPECT_GT(standing.pixels, 2000) << "the tiger is drawn";
    EXPECT_LT(standing.left, 540);
    EXPECT_GT(standing.right, 540);
    EXPECT_LT(standing.top, 960) << "on the card, in the middle of the screen";
    // The window's picture: the tiger's cream card; the bionic one is blue.
    const auto picture = [](const Shot& s) { return std::array<int, 3>{s.channel(700, 1320, 0), s.channel(700, 1320, 1), s.channel(700, 1320, 2)}; };
    EXPECT_GT(picture(tiger)[0], picture(tiger)[2] + 10) << "cream";
    const Shot bionic = load(shots / "10-tiger-bionic.png");
    EXPECT_GT(picture(bionic)[2], picture(bionic)[0] + 10) << "blue";
    EXPECT_GT(differ(bionic, tiger).pixels, 1000) << "the bionic counterpart replaces the tiger";

    // Turned by a finger, bigger with two, back where it was when left alone.
    EXPECT_GT(differ(load(shots / "07-tiger-turned.png"), tiger).pixels, 1000);
    const int bigger = differ(load(shots / "08-tiger-bigger.png"), cleared).pixels;
    const int back = differ(load(shots / "09-tiger-back.png"), cleared).pixels;
    EXPECT_GT(bigger, standing.pixels * 3 / 2);
    EXPECT_LT(back, standing.pixels * 5 / 4);
    EXPECT_GT(back, standing.pixels * 3 / 4);

    // The panda opens the same way after the back button, with its own picture.
    const Shot panda = load(shots / "13-panda.png");
    EXPECT_GT(picture(panda)[0], picture(panda)[2] + 10) << "cream";

    // Both scans reached the backend, signed (it stores only what it checked).
    std::vector<int> scanned;
    for (const auto& post : backend.posts()) {
        if (post.kind == "scan" && post.productId) scanned.push_back(*post.productId);
    }
    EXPECT_EQ(scanned, (std::vector<int>{1001, 1002}));

    // Replayed: every screenshot and the sound file are the same.
    const fs::path again = base / "again";
    auto replay = runJourney(again, backend);
    ASSERT_EQ(replay.status, 0) << replay.out;
    int compared = 0;
    for (const auto& shot : fs::directory_iterator(shots)) {
        const fs::path other = again / "build/demo/shots" / shot.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_TRUE(bytesOf(shot.path()) == bytesOf(other)) << shot.path().filename() << " differs on the replay";
        ++compared;
    }
    EXPECT_GE(compared, 15);
    EXPECT_TRUE(bytesOf(root / "journey.wav") == bytesOf(again / "journey.wav")) << "the sound differs on the replay";
    fs::remove_all(base);
}

}  // namespace
