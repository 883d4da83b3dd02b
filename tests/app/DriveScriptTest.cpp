// Drive scripts: parsing, and real runs of ostrel-ar driven by them.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "app/DriveScript.h"
#include "tests/fixtures/RunCommand.h"

using Com::Ostrel::App::DriveScript;

namespace {

// Tests the parser alone, without starting the app. Comment lines and blank lines make no step,
// but they still count as lines, so a step or an error names the line a reader sees in the script.
TEST(DriveScriptTest, ParsesStepsAndNamesTheBadLine) {
    auto s = DriveScript::parse("# a comment\nwait 1.5\n\nframes 10  # trailing comment\nuntil-log 初始化加载完成 5\n"
                                "tap UIMainWindow/Scan\ntouch began 0 10 20\nkey back\ntarget found cat\ndrag 1 2 3.5 4\nquit\n");
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_EQ(s->steps().size(), 9u);
    EXPECT_EQ(s->steps()[1].words, (std::vector<std::string>{"frames", "10"}));
    EXPECT_EQ(s->steps()[1].line, 4);

    // Each entry has one bad line, and its message is compared whole. Rewording a parser message
    // means changing it here as well.
    struct Bad {
        const char* script;
        const char* error;
    } bad[] = {
        {"jump 3", "line 1: unknown step \"jump\""},
        {"wait\n", "line 1: wait takes a number of seconds"},
        {"\nwait -1", "line 2: wait takes a number of seconds"},
        {"frames 2.5", "line 1: frames takes a whole number"},
        {"touch pressed 0 1 2", "line 1: touch takes began|moved|ended, a finger number and a screen position X Y"},
        {"key home", "line 1: key takes \"back\""},
        {"drag 1 2 3", "line 1: drag takes two screen positions X1 Y1 X2 Y2"},
        {"drag 1 2 3 x", "line 1: drag takes two screen positions X1 Y1 X2 Y2"},
        {"quit now", "line 1: quit takes nothing"},
        // Limits: a wait of at most a day, finite numbers, counts that fit 32 bits.
        {"wait 1e9", "line 1: wait takes at most 86400 seconds (a day)"},
        {"wait inf", "line 1: wait takes a number of seconds"},
        {"wait nan", "line 1: wait takes a number of seconds"},
        {"frames 4294967297", "line 1: frames takes at most 2147483647 frames"},
        {"frames 99999999999999999999", "line 1: frames takes a whole number"},
        {"until-log loaded 86401", "line 1: until-log's limit must be a number of seconds from 0 to 86400 (a day)"},
        {"until-log loaded -1", "line 1: until-log's limit must be a number of seconds from 0 to 86400 (a day)"},
        {"until-log loaded inf", "line 1: until-log's limit must be a number of seconds from 0 to 86400 (a day)"},
        {"touch began 4294967297 1 2", "line 1: touch takes a finger number that fits 32 bits"},
    };
    for (const auto& b : bad) {
        auto parsed = DriveScript::parse(b.script);
        EXPECT_FALSE(parsed) << b.script;
        EXPECT_EQ(parsed.error().text(), b.error);
    }
}

// `consented`: the writable folder holds the consent, so the launch goes on to the main scene.
testfixtures::CommandResult runWithScript(const std::string& script, const std::string& options = "",
                                          bool consented = false) {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Within one process the runs share the name, which works because they follow one another and
    // each removes the folder when it ends, so every launch starts with an empty writable folder.
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-drive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "w");
    // The unnamed stream is destroyed at the end of the statement, so the script is flushed and
    // closed before the app reads it.
    std::ofstream(dir / "drive.txt") << script;
    if (consented) std::ofstream(dir / "w/settings.json") << R"({"data": {"int": 1}})";
    // OSTREL_SOURCE_DIR is joined to its neighbours as adjacent string literals, so the build must
    // define it as a quoted string. The options come last, after a space, and may be empty.
    std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --builtin " OSTREL_SOURCE_DIR "/data/builtin --writable " +
                      (dir / "w").string() + " --script " + (dir / "drive.txt").string() + " " + options;
    auto r = testfixtures::runCommand(cmd);
    // Everything the run left in its folder is gone before the caller sees the result. A test can
    // judge only the status and the output, and files it wants to examine must be written
    // elsewhere.
    std::filesystem::remove_all(dir);
    return r;
}

// The exit status tells the outcomes apart: 0 for a run that ended normally, 3 for a step that
// failed while running, 2 for a script that could not be parsed.
TEST(DriveScriptTest, ScriptsDriveTheAppAndFailingStepsExitWith3) {
    // The last word of until-log is its limit in seconds and the words before it are the text, so
    // this waits up to 5 s for "Scene loaded: StartScene". The script has no quit step, yet the
    // run must report a quit.
    auto quit = runWithScript("until-log Scene loaded: StartScene 5\nkey back\nkey back\nwait 5\n");
    EXPECT_EQ(quit.status, 0) << quit.out;
    EXPECT_NE(quit.out.find("ostrel-ar: quit after"), std::string::npos) << quit.out;

    auto failed = runWithScript("frames 2\nuntil-log never-logged-text 0.5\n");
    // Steps are counted from 1 in messages: "frames 2" is step 1, so the failing until-log is step
    // 2.
    EXPECT_EQ(failed.status, 3) << failed.out;
    EXPECT_NE(failed.out.find("step 2 (until-log never-logged-text 0.5) failed: no log line containing "
                              "\"never-logged-text\" within 0.5 s"),
              std::string::npos)
        << failed.out;

    auto missing = runWithScript("tap Nowhere/Button\n");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.out.find("no active object at \"Nowhere/Button\""), std::string::npos) << missing.out;

    auto malformed = runWithScript("wait x\n");
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.out.find("line 1: wait takes a number of seconds"), std::string::npos) << malformed.out;
}

TEST(DriveScriptTest, LimitsOfTheRunAndOfItsStepsHold) {
    // --seconds and --frames end a scripted run too, in the middle of a step if need be.
    auto timed = runWithScript("wait 100\nquit\n", "--seconds 1");
    // Being cut short by a limit is not a failure, so the status is 0 and not 3, although the step
    // never finished.
    EXPECT_EQ(timed.status, 0) << timed.out;
    EXPECT_NE(timed.out.find("the --seconds limit ended the drive script at step 1 (wait 100)"), std::string::npos)
        << timed.out;
    // App time advances by a sixtieth of a second a frame here, so a limit of 1 s is reached after
    // exactly 60 frames.
    EXPECT_NE(timed.out.find("stopped after 60 frames (1.00 s of app time)"), std::string::npos) << timed.out;
    auto counted = runWithScript("frames 2\nuntil-log never-logged-text 60\n", "--frames 30");
    EXPECT_EQ(counted.status, 0) << counted.out;
    // Two of the 30 frames go to step 1, so the limit falls inside until-log, long before that
    // step's own 60 s run out.
    EXPECT_NE(counted.out.find("the --frames limit ended the drive script at step 2"), std::string::npos) << counted.out;
    EXPECT_NE(counted.out.find("stopped after 30 frames"), std::string::npos) << counted.out;
    // A script that ends first leaves the rest of the limit to the app.
    auto rest = runWithScript("frames 20\n", "--frames 50");
    EXPECT_EQ(rest.status, 0) << rest.out;
    // The script uses 20 frames and the app runs the other 30 without it.
    EXPECT_NE(rest.out.find("stopped after 50 frames"), std::string::npos) << rest.out;

    // An unusable limit is refused before the app starts.
    auto huge = runWithScript("frames 2\nwait 1e9\n");
    EXPECT_EQ(huge.status, 2) << huge.out;
    EXPECT_NE(huge.out.find("line 2: wait takes at most 86400 seconds (a day)"), std::string::npos) << huge.out;
    // The first line is valid, but it must not run either: the whole script is parsed before the
    // app starts.
    EXPECT_EQ(huge.out.find("started in scene"), std::string::npos) << huge.out;
}

TEST(DriveScriptTest, FramesGiveWorkerThreadsTheirTimeAsAWaitDoes) {
    // A consented launch reads its tables and the content configuration on worker threads;
    // 90 frames are enough for it to reach the main scene only when each frame lets them finish.
    auto r = runWithScript("frames 90\nquit\n", "--log", true);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Scene loaded: MainScene"), std::string::npos) << r.out;
}

// until-log sees what was logged since the previous step began (here in the frames before
// it), and each line once; a tap fails, saying why, where the node cannot be tapped.
TEST(DriveScriptTest, UntilLogSeesTheLinesSinceThePreviousStepAndTapsSayWhyTheyMiss) {
    // In the first case the scene line is logged during "frames 90", the step just before, so
    // until-log finds it. In the second, step 2 has already used that line and step 3 waits in
    // vain. In the third, "frames 1" comes between, so the line is too old for step 3. In the
    // last, the button exists but is clipped.
    const struct {
        const char* script;
        int status;
        const char* expected;
    } cases[] = {
        {"frames 90\nuntil-log Scene loaded: MainScene 1\nquit\n", 0, "ostrel-ar: quit"},
        {"frames 90\nuntil-log Scene loaded: MainScene 1\nuntil-log Scene loaded: MainScene 0.5\n", 3,
         "step 3 (until-log Scene loaded: MainScene 0.5) failed: no log line containing \"Scene loaded: MainScene\""},
        {"frames 90\nframes 1\nuntil-log Scene loaded: MainScene 0.5\n", 3, "step 3 (until-log Scene loaded: MainScene 0.5) failed"},
        {"frames 90\ntap UIMenuContent6/DownLoad/DownLoadButton\n", 3,
         "\"UIMenuContent6/DownLoad/DownLoadButton\" is clipped: its centre"},
    };
    for (const auto& c : cases) {
        // All cases need the main scene, so each run starts with the consent in place.
        auto r = runWithScript(c.script, "", true);
        EXPECT_EQ(r.status, c.status) << c.script << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.script << r.out;
    }
}

TEST(DriveScriptTest, ScreenshotStepsWritePngsOfTheScreen) {
    // The pictures need a folder of their own, since runWithScript deletes its folder before
    // returning.
    auto out = std::filesystem::temp_directory_path() / ("ostrel-shots-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so that a picture found below
    // comes from this run.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const auto first = out / "first.png", later = out / "later.png";
    auto shots = runWithScript("screenshot " + first.string() + "\nframes 3\nscreenshot " + later.string() + "\n");
    EXPECT_EQ(shots.status, 0) << shots.out;
    for (const auto& file : {first, later}) {
        // With the sizes starting at 0, a file that cannot be opened fails the size checks too.
        int w = 0, h = 0, n = 0;
        EXPECT_TRUE(stbi_info(file.c_str(), &w, &h, &n)) << file << "\n" << shots.out;
        EXPECT_EQ(w, 1080);
        EXPECT_EQ(h, 1920);
    }
    auto bad = runWithScript("screenshot " + (out / "no-such-folder" / "x.png").string() + "\n");
    EXPECT_EQ(bad.status, 3) << bad.out;
    EXPECT_NE(bad.out.find("cannot write screenshot"), std::string::npos) << bad.out;
    // A failed screenshot must not create the missing folder on its way.
    EXPECT_FALSE(std::filesystem::exists(out / "no-such-folder"));
    std::filesystem::remove_all(out);
}

}  // namespace

namespace {

TEST(DriveScriptTest, CameraAndTargetStepsCheckTheirArgumentsAndTheirMoment) {
    // The pose is optional: the three "target found" lines give none, a position alone, and a
    // position with a rotation.
    auto s = DriveScript::parse("camera shots/a.png\ntarget found tiger\ntarget found tiger 0.1,-0.2,-1.5\n"
                                "target found tiger 0,0,-2,10,0,30\ntarget lost tiger\n");
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->steps().size(), 5u);
    // The bad poses fail for different reasons: "1,2" has two numbers, "0,0,x" has three parts but
    // one is no number, and "0,0,1" is well formed but its z of 1 is not below 0.
    struct Bad {
        const char* script;
        const char* error;
    } bad[] = {
        {"camera", "line 1: camera takes a file"},
        {"camera a b", "line 1: camera takes a file"},
        {"target lost tiger now", "line 1: target lost takes one name"},
        {"target found tiger 1,2", "line 1: 1,2: a pose is 3 or 6 numbers separated by commas (x,y,z[,rx,ry,rz])"},
        {"target found tiger 0,0,x", "line 1: 0,0,x: a pose is 3 or 6 numbers separated by commas (x,y,z[,rx,ry,rz]); \"x\" is not one"},
        {"target found tiger 0,0,1", "line 1: 0,0,1: the target must be in front of the camera (z below 0)"},
        {"target found tiger 0,0,-1 extra", "line 1: target found takes a name and an optional pose x,y,z[,rx,ry,rz]"},
        {"target seen tiger", "line 1: target takes found|lost and a name"},
    };
    for (const auto& b : bad) {
        auto parsed = DriveScript::parse(b.script);
        EXPECT_FALSE(parsed) << b.script;
        EXPECT_EQ(parsed.error().text(), b.error);
    }

    // Before scanning there is no session to report to; a camera input must be readable.
    auto early = runWithScript("frames 2\ntarget found tiger\n");
    // The step is written correctly, so it passes the parser and fails only when its turn comes:
    // status 3, not 2.
    EXPECT_EQ(early.status, 3) << early.out;
    EXPECT_NE(early.out.find("step 2 (target found tiger) failed: no AR session is running"), std::string::npos) << early.out;
    auto missing = runWithScript("camera /nonexistent/picture.png\n");
    // A missing picture is likewise noticed when the step runs, not while parsing.
    EXPECT_EQ(missing.status, 3) << missing.out;
    EXPECT_NE(missing.out.find("/nonexistent/picture.png: there is no such file or folder"), std::string::npos) << missing.out;
    auto camera = runWithScript("camera " OSTREL_SOURCE_DIR "/data/camera\nframes 1\nquit\n");
    // Unlike a target step, a camera step succeeds before any scanning has begun.
    EXPECT_EQ(camera.status, 0) << camera.out;
}

}  // namespace
