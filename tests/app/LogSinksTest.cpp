// The app's log lines: the time on each, identical lines within a frame folded; and the
// command line's --version, mistyped --set keys and a missing packaged folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LogSinks.h"
#include "tests/fixtures/RunCommand.h"

using Com::Ostrel::App::LogFolder;

namespace {

TEST(LogSinksTest, LinesCarryTheirTimeAndRepeatsWithinAFrameAreFolded) {
    std::vector<std::string> out;
    {
        // The inner block ends the folder's life before the checks, because the count of the last
        // run reaches `out` only on destruction.
        LogFolder folder([&](const std::string& line) { out.push_back(line); }, false);
        // The first of the 32 lines is passed on in full. Their count follows once a different
        // line arrives, so the 34 calls here leave four entries.
        for (int i = 0; i < 32; ++i) folder.line(engine::LogLevel::Error, "the frame was refused");
        folder.line(engine::LogLevel::Info, "something else");
        folder.line(engine::LogLevel::Info, "something else");
    }
    // Stops the test on a wrong count, since the checks below index up to out[3].
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "    0.000 [error] the frame was refused");
    EXPECT_EQ(out[1], "  (×32 in that frame)");
    EXPECT_EQ(out[2], "    0.000 [info] something else");
    EXPECT_EQ(out[3], "  (×2 in that frame)") << "a run still open is written when the sink goes";

    std::vector<std::string> file;
    LogFolder wall([&](const std::string& line) { file.push_back(line); }, true);
    wall.line(engine::LogLevel::Warning, "w");
    // `wall` is still alive here, so a line has to reach the sink at once and not wait to see
    // whether it repeats.
    ASSERT_EQ(file.size(), 1u);
    // "YYYY-MM-DD HH:MM:SS.mmm    0.000 [warning] w"
    ASSERT_GE(file[0].size(), 24u);
    // The clock's digits change from run to run, so only separators at fixed offsets are checked:
    // 4 ends the year, 13 the hour, 19 the seconds.
    EXPECT_EQ(file[0][4], '-');
    EXPECT_EQ(file[0][13], ':');
    EXPECT_EQ(file[0][19], '.');
    EXPECT_NE(file[0].find("    0.000 [warning] w"), std::string::npos) << file[0];
}

TEST(LogSinksTest, TheCommandLineSaysItsVersionAndWarnsOfWhatItCannotUse) {
    const std::string app = std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --builtin " OSTREL_SOURCE_DIR "/data/builtin ";
    auto version = testfixtures::runCommand(app + "--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only there, which makes this a starts-with
    // test.
    EXPECT_EQ(version.out.rfind("ostrel-ar ", 0), 0u) << version.out;

    // The process id keeps test processes running at the same time out of each other's folder; the
    // three runs below share it.
    const std::string writable = "/tmp/ostrel-logsinks-" + std::to_string(::getpid());
    // One misspelled and one known key go into the same run, to show that the warning picks out
    // the first and the run still exits with 0.
    auto typo = testfixtures::runCommand(app + "--writable " + writable + " --frames 1 --set backendHst=x --set webSiteUrl=y");
    EXPECT_EQ(typo.status, 0) << typo.out;
    EXPECT_NE(typo.out.find("warning: --set backendHst: no such setting; the known ones are accountServer, backendHost,"),
              std::string::npos) << typo.out;
    EXPECT_EQ(typo.out.find("--set webSiteUrl"), std::string::npos) << typo.out;

    // --stats: per screen (the window shown last) its frames and their times, drawn every frame.
    auto stats = testfixtures::runCommand(app + "--writable " + writable + " --seconds 1 --stats");
    EXPECT_EQ(stats.status, 0) << stats.out;
    EXPECT_NE(stats.out.find("ostrel-ar: frame times per screen (ms): frames, median, 95th percentile, worst; median update, "
                             "draw, present\n"),
              std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("  UILoadPermission: "), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find(" frames, median "), std::string::npos) << stats.out;

    // Only the message is checked here, not the exit status.
    auto missing = testfixtures::runCommand(app + "--writable " + writable + " --frames 1 --packaged /nonexistent/packaged");
    EXPECT_NE(missing.out.find("the packaged data folder /nonexistent/packaged does not exist"), std::string::npos) << missing.out;
    // Reached even after a failed check, as this test uses EXPECT throughout and no ASSERT that
    // would return early.
    testfixtures::runCommand("rm -rf " + writable);
}

}  // namespace
