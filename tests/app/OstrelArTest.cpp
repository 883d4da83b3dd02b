// The executable: its options, and a real run of the first scene.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <tuple>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "app/AppOptions.h"
#include "tests/fixtures/RunCommand.h"

using namespace Com::Ostrel::App;

namespace {

// Tests the program from two sides: the option parser is called directly, and the built executable
// is run as a child process and judged by its exit status and printed text. Each run test uses a
// writable folder of its own, which later launches in the same test share, so they start on what
// the earlier ones left. Frame counts follow from app time and frame rate and do not depend on how
// fast the machine is.
testfixtures::CommandResult run(const std::string& args) {
    return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar " + args);
}

TEST(AppOptionsTest, ParsesEveryOptionAndRejectsUnusableOnes) {
    // Settings are kept as raw text: "c==d" is accepted because only the first "=" has to follow a
    // key that is not empty.
    auto o = parseAppOptions({"--packaged", "p", "--writable", "w", "--builtin", "b", "--set", "a=b", "--set", "c==d",
                              "--frames", "7", "--fps", "30", "--realtime", "--platform", "Android", "--log",
                              "--log-file", "f.log", "--clock", "2027-01-04T09:41"});
    ASSERT_TRUE(o) << o.error().text();
    ASSERT_TRUE(o->clock);
    const std::time_t start = std::chrono::system_clock::to_time_t(*o->clock);
    std::tm local{};
    // The option is a local time, so it is turned back into local fields to compare in whatever
    // zone the test runs. Years count from 1900 and months from 0, so 127 and 0 mean January 2027,
    // and the seconds left out become 0.
    localtime_r(&start, &local);
    EXPECT_EQ(std::make_tuple(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec),
              std::make_tuple(127, 0, 4, 9, 41, 0));
    EXPECT_EQ(o->packaged, "p");
    EXPECT_EQ(o->settings, (std::vector<std::string>{"a=b", "c==d"}));
    EXPECT_EQ(o->frames, 7);
    EXPECT_EQ(o->fps, 30);
    EXPECT_TRUE(o->realtime && o->log);
    EXPECT_EQ(o->platform, "Android");

    // Each row pairs arguments with the exact message. 30 February and 24:00 matter because mktime
    // would quietly turn them into 2 March and the next midnight, so the parser has to refuse them
    // itself.
    struct Bad {
        std::vector<std::string> args;
        std::string error;
    } bad[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "-1"}, "--frames takes a whole number of frames, got \"-1\""},
        {{"--seconds", "two"}, "--seconds takes a number of seconds, got \"two\""},
        {{"--fps", "0"}, "--fps takes a frame rate from 1 to 1000, got \"0\""},
        {{"--set", "novalue"}, "--set takes KEY=VALUE, got \"novalue\""},
        {{"--set", "=x"}, "--set takes KEY=VALUE, got \"=x\""},
        {{"--clock", "09:41"}, "--clock takes a local time YYYY-MM-DDTHH:MM[:SS], got \"09:41\""},
        {{"--clock", "2027-02-30T09:41"}, "--clock takes a local time YYYY-MM-DDTHH:MM[:SS], got \"2027-02-30T09:41\""},
        {{"--clock", "2027-01-04T24:00"}, "--clock takes a local time YYYY-MM-DDTHH:MM[:SS], got \"2027-01-04T24:00\""},
        {{"--clock", "2027-01-04T09:41:00Z"}, "--clock takes a local time YYYY-MM-DDTHH:MM[:SS], got \"2027-01-04T09:41:00Z\""},
    };
    for (const auto& b : bad) {
        auto parsed = parseAppOptions(b.args);
        EXPECT_FALSE(parsed) << b.error;
        EXPECT_EQ(parsed.error().text(), b.error);
    }
}

TEST(OstrelArTest, RunsTheFirstSceneForTheGivenAppTime) {
    // The process id keeps test processes that run at the same time out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-ar-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto r = run("--seconds 2 --writable " + dir.string() + " --builtin " + OSTREL_SOURCE_DIR "/data/builtin");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("started in scene \"LaunchScene\""), std::string::npos) << r.out;
    // Two seconds of app time at the default rate of 60 frames a second make 120 frames.
    EXPECT_NE(r.out.find("after 120 frames"), std::string::npos) << r.out;

    auto logged = run("--seconds 3 --log --writable " + dir.string());
    EXPECT_EQ(logged.status, 0) << logged.out;
    EXPECT_NE(logged.out.find("[info] Scene loaded: StartScene"), std::string::npos) << logged.out;

    auto frames = run("--frames 5 --fps 30 --writable " + dir.string() + " --builtin " + OSTREL_SOURCE_DIR "/data/builtin");
    EXPECT_EQ(frames.status, 0) << frames.out;
    // 5 frames at 30 a second are 0.1667 s, printed as 0.17.
    EXPECT_NE(frames.out.find("after 5 frames (0.17 s"), std::string::npos) << frames.out;

    // Only the frame count is checked with real-time pacing, since the time taken depends on the
    // machine's load.
    auto paced = run("--realtime --frames 6 --writable " + dir.string() + " --builtin " + OSTREL_SOURCE_DIR "/data/builtin");
    EXPECT_EQ(paced.status, 0) << paced.out;
    EXPECT_NE(paced.out.find("after 6 frames"), std::string::npos) << paced.out;
    std::filesystem::remove_all(dir);
}

TEST(OstrelArTest, ANormalStartLogsNoFailedReads) {
    // A first (consented) launch and a second one on the demo content: files that the writable
    // folder does not hold yet are read from the packaged one without a failed read.
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-ar-reads-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "settings.json") << R"({"data": {"int": 1}})"; }
    // The folder is not cleared between the launches, so the second one meets the files that the
    // first wrote.
    for (const char* launch : {"first", "second"}) {
        auto r = run("--seconds 3 --log --writable " + dir.string() + " --builtin " + OSTREL_SOURCE_DIR "/data/builtin");
        EXPECT_EQ(r.status, 0) << launch << ": " << r.out;
        EXPECT_NE(r.out.find("Scene loaded: MainScene"), std::string::npos) << launch << ": " << r.out;
        EXPECT_EQ(r.out.find("[warning] HTTP request"), std::string::npos) << launch << ": " << r.out;
        EXPECT_EQ(r.out.find("Couldn't open file"), std::string::npos) << launch << ": " << r.out;
    }
    std::filesystem::remove_all(dir);
}

TEST(OstrelArTest, UnusableArgumentsExitWithStatus2) {
    // An unknown option, a bad value and a missing folder must all end with the same status,
    // although the last is a well-formed command line.
    for (const char* args : {"--bogus", "--frames x", "--builtin /nonexistent/folder --frames 1"}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
        EXPECT_NE(r.out.find("ostrel-ar: "), std::string::npos) << r.out;
    }
}

}  // namespace
