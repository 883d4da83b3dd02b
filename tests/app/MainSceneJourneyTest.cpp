// The main-scene journey as a user makes it, with the real executable on the demo content and a
// content server on loopback: past the loading bar the home screen, the animal cards downloaded
// with the entry's bar, scanning with a camera picture behind the overlay, the tiger found,
// home again with the camera closed, the personal tab with its two links. No error line.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "tests/app/JourneyFixtures.h"
#include "tests/fixtures/NginxServer.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
    std::size_t colours() const {
        std::set<unsigned> seen;
        for (int i = 0; i < w * h; i += 7) seen.insert(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
        return seen.size();
    }
};

Picture load(const fs::path& file) {
    Picture pic;
    int n = 0;
    unsigned char* data = stbi_load(file.c_str(), &pic.w, &pic.h, &n, 3);
    if (data) {
        pic.rgb.assign(data, data + static_cast<std::size_t>(pic.w) * pic.h * 3);
        stbi_image_free(data);
    }
    return pic;
}

TEST(MainSceneJourneyTest, HomeDownloadScanFoundHomeAgainAndThePersonalTab) {
    const fs::path root = fs::temp_directory_path() / ("ostrel-main-journey-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "server");
    fs::create_directories(root / "shots");
    {
        testfixtures::NginxServer server(root / "server");
        auto built = journeytest::buildDemoContent(root / "server", server.url(), root / "packaged");
        ASSERT_EQ(built.status, 0) << built.out;
        std::ofstream(root / "drive.txt") << "until-log 显示隐私政策弹窗 5\n"
                                             "tap ButtonAgree\n"
                                             "until-log Scene loaded: MainScene 60\n"
                                             "wait 0.5\n"
                                             "screenshot shots/home.png\n"
                                             "tap UIMenuContent1/DownLoad/DownLoadButton\n"
                                             "until-log is loaded 30\n"
                                             "tap UIMenuContent1/Jump/JumpButton\n"
                                             "camera " OSTREL_SOURCE_DIR "/data/camera/checkerboard-on-table.png\n"
                                             "wait 1.2\n"
                                             "screenshot shots/scan.png\n"
                                             "target found tiger\n"
                                             "wait 0.5\n"
                                             // the card's model shows: back to scanning gives the bottom bar back
                                             "tap backButton\n"
                                             "tap MainButton\n"
                                             "tap PersonalButton\n"
                                             "screenshot shots/personal.png\n"
                                             "tap PrivacyAgreement\n"
                                             "tap 官网地址内容/Image\n"
                                             "quit\n";
        // The writable folder is given relative to the working directory, as a user might.
        auto r = testfixtures::runCommand("cd " + root.string() + " && " + OSTREL_BINARY_DIR +
                                          "/ostrel-ar --log --packaged packaged --writable writable --script drive.txt");
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char* seen : {"window \"UIMainWindow\" shows", "menu \"动物卡片\" [---", "menu \"动物卡片\" [######",
                                 "The content of the menu \"动物卡片\" is loaded", "window \"UIScan\" shows",
                                 "Camera device opened (back): image", "AR target found: tiger", "Camera device closed",
                                 "Open web page: https://ostrel.example/privacy.html", "Open web page: https://ostrel.example/"}) {
            EXPECT_NE(r.out.find(seen), std::string::npos) << seen << "\n" << r.out;
        }
        EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(root / "writable/AnimalCard/config.json")) << "the animal cards are installed";
        EXPECT_TRUE(fs::exists(root / "writable/target/tiger.png"));
    }
    const Picture home = load(root / "shots/home.png");
    ASSERT_EQ(home.w, 1080);
    EXPECT_GT(home.colours(), 12u) << "the home screen is drawn";
    // Scanning: the table of the camera picture shows around the scan frame; the card's
    // checks inside it.
    const Picture scan = load(root / "shots/scan.png");
    ASSERT_EQ(scan.w, 1080);
    const auto table = scan.at(60, 1700);
    EXPECT_GT(table[0], table[2] + 40) << "brown wood under the overlay";
    std::set<int> insideFrame;
    for (int x = 300; x < 780; x += 20) insideFrame.insert(scan.at(x, 1000)[0] / 64);
    EXPECT_GE(insideFrame.size(), 2u) << "the card's dark and orange squares";
    EXPECT_GT(load(root / "shots/personal.png").colours(), 12u);
    fs::remove_all(root);
}

}  // namespace
