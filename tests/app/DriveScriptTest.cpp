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

TEST(DriveScriptTest, ParsesStepsAndNamesTheBadLine) {
    std::string error;
    auto s = DriveScript::parse("# a comment\nwait 1.5\n\nframes 10  # trailing comment\nuntil-log 初始化加载完成 5\n"
                                "tap UIMainWindow/Scan\ntouch began 0 10 20\nkey back\ntarget found cat\nquit\n",
                                error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->steps().size(), 8u);
    EXPECT_EQ(s->steps()[1].words, (std::vector<std::string>{"frames", "10"}));
    EXPECT_EQ(s->steps()[1].line, 4);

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
        {"quit now", "line 1: quit takes nothing"},
    };
    for (const auto& b : bad) {
        error.clear();
        EXPECT_FALSE(DriveScript::parse(b.script, error)) << b.script;
        EXPECT_EQ(error, b.error);
    }
}

testfixtures::CommandResult runWithScript(const std::string& script) {
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-drive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "drive.txt") << script;
    std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --builtin " OSTREL_SOURCE_DIR "/data/builtin --writable " +
                      (dir / "w").string() + " --script " + (dir / "drive.txt").string();
    auto r = testfixtures::runCommand(cmd);
    std::filesystem::remove_all(dir);
    return r;
}

TEST(DriveScriptTest, ScriptsDriveTheAppAndFailingStepsExitWith3) {
    auto quit = runWithScript("until-log Scene loaded: StartScene 5\nkey back\nkey back\nwait 5\n");
    EXPECT_EQ(quit.status, 0) << quit.out;
    EXPECT_NE(quit.out.find("ostrel-ar: quit after"), std::string::npos) << quit.out;

    auto failed = runWithScript("frames 2\nuntil-log never-logged-text 0.5\n");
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

TEST(DriveScriptTest, ScreenshotStepsWritePngsOfTheScreen) {
    auto out = std::filesystem::temp_directory_path() / ("ostrel-shots-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const auto first = out / "first.png", later = out / "later.png";
    auto shots = runWithScript("screenshot " + first.string() + "\nframes 3\nscreenshot " + later.string() + "\n");
    EXPECT_EQ(shots.status, 0) << shots.out;
    for (const auto& file : {first, later}) {
        int w = 0, h = 0, n = 0;
        EXPECT_TRUE(stbi_info(file.c_str(), &w, &h, &n)) << file << "\n" << shots.out;
        EXPECT_EQ(w, 1080);
        EXPECT_EQ(h, 1920);
    }
    auto bad = runWithScript("screenshot " + (out / "no-such-folder" / "x.png").string() + "\n");
    EXPECT_EQ(bad.status, 3) << bad.out;
    EXPECT_NE(bad.out.find("cannot write screenshot"), std::string::npos) << bad.out;
    EXPECT_FALSE(std::filesystem::exists(out / "no-such-folder"));
    std::filesystem::remove_all(out);
}

}  // namespace

namespace {

TEST(DriveScriptTest, CameraAndTargetStepsCheckTheirArgumentsAndTheirMoment) {
    std::string error;
    auto s = DriveScript::parse("camera shots/a.png\ntarget found tiger\ntarget found tiger 0.1,-0.2,-1.5\n"
                                "target found tiger 0,0,-2,10,0,30\ntarget lost tiger\n",
                                error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->steps().size(), 5u);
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
        error.clear();
        EXPECT_FALSE(DriveScript::parse(b.script, error)) << b.script;
        EXPECT_EQ(error, b.error);
    }

    // Before scanning there is no session to report to; a camera input must be readable.
    auto early = runWithScript("frames 2\ntarget found tiger\n");
    EXPECT_EQ(early.status, 3) << early.out;
    EXPECT_NE(early.out.find("step 2 (target found tiger) failed: no AR session is running"), std::string::npos) << early.out;
    auto missing = runWithScript("camera /nonexistent/picture.png\n");
    EXPECT_EQ(missing.status, 3) << missing.out;
    EXPECT_NE(missing.out.find("/nonexistent/picture.png: there is no such file or folder"), std::string::npos) << missing.out;
    auto camera = runWithScript("camera " OSTREL_SOURCE_DIR "/data/camera\nframes 1\nquit\n");
    EXPECT_EQ(camera.status, 0) << camera.out;
}

}  // namespace
