// The launch journey as a user makes it, with the real executable on the demo content: first
// launch against a content server on loopback (consent, update, loading, main scene, with
// screenshots of the windows), the second launch without the pop-up, an offline launch with
// the packaged configuration, and a launch with no configuration at all.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

// Plays whole launches with the real executable: publish builds the demo content for a server
// address, app starts one run on the packaged and writable folders, and script writes the steps
// that drive it. The folders stay in place between runs of one test, so consent and installed
// content from one launch are there for the next. Results are judged by exit status, console text,
// installed files and the number of colours in screenshots.
class LaunchJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep both parallel test programs and the tests of this
        // class apart.
        root_ = fs::temp_directory_path() / ("ostrel-journey-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "server");
        fs::create_directories(root_ / "shots");
    }
    void TearDown() override {
        // The server is stopped before the folder it serves is deleted.
        server_.reset();
        fs::remove_all(root_);
    }
    // The demo content published for `url`, with the packaged folder built for it.
    void publish(const std::string& url) {
        // The address is an input of the build, so it has to be known before publishing, and
        // content built for one address belongs to that address.
        auto r = testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " OSTREL_SOURCE_DIR
                                          "/content/demo --server " + (root_ / "server").string() + " --server-url " +
                                          url + " --packaged " + (root_ / "packaged").string() +
                                          " --packaged-files " OSTREL_SOURCE_DIR "/data/packaged");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // The writable folder has the same path in each call, which is what makes a second call in a
    // test a second launch.
    testfixtures::CommandResult app(const std::string& args) {
        return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --packaged " +
                                        (root_ / "packaged").string() + " --writable " + (root_ / "writable").string() +
                                        " " + args);
    }
    // Each call overwrites the same file, so a script has to be used before the next one is
    // written.
    fs::path script(const std::string& text) {
        const fs::path file = root_ / "drive.txt";
        std::ofstream(file) << text;
        return file;
    }
    // How many distinct colours a screenshot holds (a drawn window has many, an empty one few).
    static std::size_t colours(const fs::path& png) {
        int w = 0, h = 0, n = 0;
        // The last argument asks for three channels whatever the file holds, so a pixel takes
        // exactly 3 bytes below and n is not used for stepping.
        unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
        // A missing or unreadable picture counts as 0 colours and so fails the comparisons with 8.
        if (!data) return 0;
        std::set<unsigned> seen;
        // Looks at one pixel in seven to save time and packs it into one number: red 255, green
        // 128, blue 0 becomes 0xFF8000. The set keeps each value once, so its size is a lower
        // bound on the picture's colours.
        for (int i = 0; i < w * h; i += 7) seen.insert(data[i * 3] << 16 | data[i * 3 + 1] << 8 | data[i * 3 + 2]);
        stbi_image_free(data);
        return seen.size();
    }

    fs::path root_;
    std::unique_ptr<testfixtures::NginxServer> server_;
};

TEST_F(LaunchJourneyTest, FirstLaunchAgreesUpdatesLoadsAndEntersTheMainSceneTheSecondSkipsThePopUp) {
    // The server comes first because its address is needed for publishing; the folder it serves
    // already exists from SetUp and is filled afterwards.
    server_ = std::make_unique<testfixtures::NginxServer>(root_ / "server");
    publish(server_->url());
    const std::string shots = (root_ / "shots").string();
    // Waiting for a log line ties each picture to a stage of the launch rather than to a fixed
    // time. The two frames after the pop-up's line let it be drawn before the screenshot.
    auto first = app("--script " + script("until-log 显示隐私政策弹窗 5\n"
                                          "frames 2\n"
                                          "screenshot " + shots + "/consent.png\n"
                                          "tap ButtonAgree\n"
                                          "until-log 版本更新完成 30\n"
                                          "screenshot " + shots + "/loading.png\n"
                                          "until-log Scene loaded: MainScene 60\n"
                                          "quit\n").string());
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("window \"UILoadPermission\" shows"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("window \"UIEnterLoad\" shows"), std::string::npos) << first.out;
    // The bar has 20 places, so 50% is ten filled and ten empty.
    EXPECT_NE(first.out.find("loading [##########----------]  50%"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("loading [####################] 100%"), std::string::npos) << first.out;
    EXPECT_GT(colours(root_ / "shots/consent.png"), 8u) << "the consent pop-up is drawn";
    EXPECT_GT(colours(root_ / "shots/loading.png"), 8u) << "the loading screen is drawn";
    EXPECT_TRUE(fs::exists(root_ / "writable/NormalRes/config.json")) << "the base set is installed";

    // No script drives this run: with the consent stored by the first launch it must reach the
    // main scene by itself, and --seconds ends it.
    auto second = app("--seconds 10 --log");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out.find("显示隐私政策弹窗"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("Scene loaded: MainScene"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("[error]"), std::string::npos) << second.out;
}

TEST_F(LaunchJourneyTest, OfflineTheLaunchUsesThePackagedConfigurationWithoutAItTheWindowOffersRetry) {
    // Published for a server that is not there.
    publish("http://127.0.0.1:9/");
    fs::create_directories(root_ / "writable");
    // The consent is written by hand because no earlier launch stored it; otherwise the pop-up
    // would hold up this run, which has no script to tap it.
    std::ofstream(root_ / "writable/settings.json") << R"({"data": {"int": 1}})";
    auto offline = app("--seconds 10 --log");
    ASSERT_EQ(offline.status, 0) << offline.out;
    EXPECT_NE(offline.out.find("Scene loaded: MainScene"), std::string::npos) << offline.out;

    // The packaged configuration and the update cache are both removed, while settings.json stays.
    // The launch therefore passes the consent and stops where it looks for a configuration.
    fs::remove(root_ / "packaged/updatesetting.json");
    fs::remove_all(root_ / "writable/UpdateCache");
    auto stopped = app("--script " + script("until-log 启动加载失败 10\nframes 2\nscreenshot " +
                                            (root_ / "shots/fail.png").string() + "\nquit\n").string());
    // A failed start-up leaves the app running with its window, so the script can still take the
    // picture and quit with status 0.
    ASSERT_EQ(stopped.status, 0) << stopped.out;
    EXPECT_NE(stopped.out.find("start-up stopped"), std::string::npos) << stopped.out;
    EXPECT_NE(stopped.out.find("重试"), std::string::npos) << stopped.out;
    EXPECT_GT(colours(root_ / "shots/fail.png"), 8u);
}

}  // namespace
