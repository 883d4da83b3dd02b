// Scanning with the real executable on the demo content, as a new user tries it: a drive script
// starts scanning the animal cards and points the camera at generated photos of the cards; the
// image tracker finds the tiger, then the panda and never the tiger again, and loses them over
// an empty desk. Camera inputs given on the command line, and one that cannot be opened. A
// product downloaded after scanning began is recognised in the same run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFrames = fs::path(OSTREL_SOURCE_DIR) / "content/demo/frames";

// Consent, loading, the animal cards' menu entry downloaded and opened: the scan window.
const std::string kStartScanning =
    "until-log 显示隐私政策弹窗 5\n"
    "tap ButtonAgree\n"
    "until-log Scene loaded: MainScene 60\n"
    "frames 5\n"
    "tap UIMenuContent1/DownLoad/DownLoadButton\n"
    "until-log displayinfo_animalcard检测到重复的Key103 30\n"
    "frames 30\n"
    "tap UIMenuContent1/Jump/JumpButton\n"
    "until-log image targets ready 30\n";

class ImageTrackingJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("ostrel-scan-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A first launch (its own writable folder and log file, named `run`).
    testfixtures::CommandResult app(const std::string& run, const std::string& script, const std::string& args = "") {
        std::ofstream(root_ / (run + ".txt")) << script;
        return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --writable " + (root_ / run).string() +
                                        " --log-file " + (root_ / (run + ".log")).string() + " --script " +
                                        (root_ / (run + ".txt")).string() + " " + args);
    }
    std::string log(const std::string& run) const {
        std::ifstream in(root_ / (run + ".log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The image tracker's found and lost lines, in order.
    std::vector<std::string> trackerLines(const std::string& run) const {
        std::istringstream in(log(run));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find("Image tracker: ");
            if (at == std::string::npos) continue;
            // "tiger found (matches 84, inliers 61, ratio 0.73)": the name and the change.
            const std::string what = line.substr(at + 15, line.find(" (", at) - at - 15);
            if (what.ends_with(" found") || what.ends_with(" lost")) out.push_back(what);
        }
        return out;
    }

    fs::path root_;
};

TEST_F(ImageTrackingJourneyTest, TheCameraOnTheTigerCardFindsTheTigerThenThePandaNeverTheTigerAndAnEmptyDeskLosesThem) {
    auto r = app("scan", kStartScanning +
                 "camera " + (kFrames / "tiger_1.jpg").string() + "\n"
                 "until-log Image tracker: tiger found 10\n"
                 "camera " + (kFrames / "panda_2.jpg").string() + "\n"
                 "until-log Image tracker: panda found 10\n"
                 "until-log Image tracker: tiger lost 10\n"
                 "wait 1\n"
                 "camera " + (kFrames / "desk.jpg").string() + "\n"
                 "until-log Image tracker: panda lost 10\n"
                 "wait 1\n"
                 "quit\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(trackerLines("scan"), (std::vector<std::string>{"tiger found", "panda found", "tiger lost", "panda lost"}));
    // The features were extracted once and cached in the writable folder.
    EXPECT_FALSE(fs::is_empty(root_ / "scan/TargetCache"));
}

// The season cards are downloaded and scanned first, so the scan session is set up before the
// animal cards are there; their targets follow the set once it is installed.
TEST_F(ImageTrackingJourneyTest, AProductDownloadedAfterScanningBeganIsRecognisedInTheSameRun) {
    auto r = app("second",
                 "until-log 显示隐私政策弹窗 5\n"
                 "tap ButtonAgree\n"
                 "until-log Scene loaded: MainScene 60\n"
                 "frames 5\n"
                 "tap UIMenuContent2/DownLoad/DownLoadButton\n"
                 "until-log 四季卡片\" is loaded 30\n"
                 "frames 30\n"
                 "tap UIMenuContent2/Jump/JumpButton\n"
                 "until-log image targets ready 30\n"
                 "camera " + (kFrames / "spring_1.jpg").string() + "\n"
                 "until-log Image tracker: spring found 10\n"
                 "wait 0.5\n"
                 // home, then the animal cards
                 "tap backButton\n"
                 "tap MainButton\n"
                 "camera " + (kFrames / "desk.jpg").string() + "\n"
                 "frames 10\n"
                 "tap UIMenuContent1/DownLoad/DownLoadButton\n"
                 "until-log 动物卡片\" is loaded 30\n"
                 "frames 30\n"
                 "tap UIMenuContent1/Jump/JumpButton\n"
                 "frames 30\n"
                 "camera " + (kFrames / "tiger_1.jpg").string() + "\n"
                 "until-log Image tracker: tiger found 10\n"
                 "quit\n");
    ASSERT_EQ(r.status, 0) << r.out << log("second");
    const std::string text = log("second");
    EXPECT_NE(text.find("AR target \"tiger\" now reads " + (root_ / "second/target/tiger.png").string() +
                        " (MD5 "),
              std::string::npos)
        << text;
    // The season cards' features came from the cache when the targets were prepared again.
    EXPECT_NE(text.find("7 image targets ready (4 from the feature cache, 3 extracted)"), std::string::npos) << text;
    const auto lines = trackerLines("second");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "spring found");
    EXPECT_EQ(lines.back(), "tiger found");
}

TEST_F(ImageTrackingJourneyTest, TheCameraOptionFeedsTheCamerasAndAnInputThatCannotBeOpenedLeavesThemWithout) {
    auto r = app("still", kStartScanning + "until-log Image tracker: elephant found 10\nquit\n",
                 "--camera " + (kFrames / "elephant_2.jpg").string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(trackerLines("still"), std::vector<std::string>{"elephant found"});

    auto none = app("none", kStartScanning + "wait 1\nquit\n", "--camera /dev/video97");
    ASSERT_EQ(none.status, 0) << none.out;
    EXPECT_NE(none.out.find("ostrel-ar: the camera input cannot be opened: /dev/video97: there is no such file or folder"),
              std::string::npos)
        << none.out;
    EXPECT_NE(log("none").find("[error] The camera input cannot be opened: /dev/video97"), std::string::npos);
    EXPECT_NE(log("none").find("Camera device opened (back): no camera input, no picture"), std::string::npos);
}

}  // namespace
