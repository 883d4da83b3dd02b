// How a run of the real executable is paced and ended: a scripted --realtime run follows the
// wall clock and stops exactly at --seconds, and Ctrl-C (SIGINT) or SIGTERM ends a headless
// --realtime run as a quit does, with its sound file finished.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fixtures/RunCommand.h"

namespace fs = std::filesystem;

namespace {

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ostrel-runcontrol-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "w");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string app() const {
        return std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --builtin " OSTREL_SOURCE_DIR "/data/builtin --writable " +
               (dir / "w").string() + " ";
    }
    fs::path dir;
};

TEST_F(RunControlTest, AScriptedRealtimeRunFollowsTheWallClockAndStopsAtItsSeconds) {
    std::ofstream(dir / "s.txt") << "wait 1\n";
    const auto start = std::chrono::steady_clock::now();
    auto r = testfixtures::runCommand(app() + "--realtime --script " + (dir / "s.txt").string() + " --seconds 2");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("(2.00 s of app time)"), std::string::npos) << "the script's second counts: " << r.out;
    EXPECT_GE(wall, 1.8) << "paced by the wall clock, 2 s of app time take 2 s";
}

TEST_F(RunControlTest, ASignalEndsARealtimeRunCleanlyWithItsSoundFileFinished) {
    for (const char* signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        const fs::path wav = dir / (std::string(signal) + ".wav");
        // The signal comes once the app runs (it waits for the line, not for a time).
        const fs::path out = dir / (std::string(signal) + ".out");
        auto r = testfixtures::runCommand(app() + "--realtime --audio-out " + wav.string() + " > " + out.string() +
                                          " 2>&1 & pid=$!; for i in $(seq 1200); do grep -q 'started in scene' " + out.string() +
                                          " && break; sleep 0.05; done; sleep 0.3; kill -" + signal + " $pid; wait $pid; cat " +
                                          out.string());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("sound written to " + wav.string()), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("ostrel-ar: quit after"), std::string::npos) << r.out;
        ASSERT_TRUE(fs::exists(wav)) << r.out;
        std::ifstream in(wav, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
        std::uint32_t riff = 0;
        for (int i = 0; i < 4; ++i) riff |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 + i])) << (8 * i);
        EXPECT_EQ(riff + 8, bytes.size()) << "the header gives the whole length: the file was finished";
    }
}

}  // namespace
