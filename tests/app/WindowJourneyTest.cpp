// ostrel-ar --window on a virtual display: the app shows in a window of its own size, a drive
// script taps through it and its screenshots show the window's frames; without a display it
// says so and exits 2.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/fixtures/ToggleWindowScene.h"
#include "tests/fixtures/RunCommand.h"
#include "tests/fixtures/XvfbServer.h"

namespace {

namespace fs = std::filesystem;

// Reads one pixel's red, green and blue from rows of w pixels with four bytes each, and leaves out
// alpha. It checks no range, so x must be below w and y below the height.
std::array<int, 3> pixel(const std::vector<unsigned char>& rgba, int w, int x, int y) {
    const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2]};
}

class WindowJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name holds just the process id, so tests in one process use the same folder in turn
        // and rely on its being emptied first.
        dir = fs::temp_directory_path() / ("ostrel-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        testfixtures::writeToggleWindowScene(dir / "builtin");
        // The common part of the command line. Each test puts its environment in front and its
        // script or frame count behind.
        command = std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --window --builtin " + (dir / "builtin").string() + " --writable " +
                  (dir / "w").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string command;
};

TEST_F(WindowJourneyTest, ADriveScriptTapsThroughTheAppInAWindow) {
    // The display lives until the end of the test, which is longer than the app that draws on it.
    testfixtures::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error;
    // Two frames run before the first picture so that the scene is laid out. The closing quit ends
    // the app, and without it the command would not return.
    std::ofstream(dir / "drive.txt") << "frames 2\nscreenshot " << (dir / "before.png").string() << "\n"
                                     << "tap Window/Toggle\nscreenshot " << (dir / "after.png").string() << "\nquit\n";
    auto run = testfixtures::runCommand("DISPLAY=" + xvfb.display + " " + command + " --script " + (dir / "drive.txt").string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("ostrel-ar: window of 540 x 960"), std::string::npos) << run.out;
    for (const char* name : {"before.png", "after.png"}) {
        int w = 0, h = 0, n = 0;
        unsigned char* data = stbi_load((dir / name).c_str(), &w, &h, &n, 4);
        ASSERT_NE(data, nullptr) << name;
        // The pixels are copied and the loader's buffer freed before the next assertion, which
        // could leave the test early and leak it.
        std::vector<unsigned char> rgba(data, data + static_cast<std::size_t>(w) * h * 4);
        stbi_image_free(data);
        ASSERT_EQ(w, 540) << "the window's size is the screen's";
        ASSERT_EQ(h, 960);
        // Allows a difference of 3 in each channel, so 131 passes for 128 and 132 does not.
        auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
            for (int i = 0; i < 3; ++i) {
                if (std::abs(a[i] - b[i]) > 3) return false;
            }
            return true;
        };
        // Laid out at half scale: the window 300 x 200 in the middle, the toggle 100 x 100 in it.
        EXPECT_TRUE(near(pixel(rgba, w, 50, 50), {128, 128, 128})) << name;
        // The window is centred on x = 270 and 300 wide, so it covers 120 to 420, and the toggle
        // covers 220 to 320. x = 145 is therefore in the window but left of the toggle, and x =
        // 445 below is outside both.
        EXPECT_TRUE(near(pixel(rgba, w, 270 - 125, 480), {0, 0, 255})) << name << ": the window";
        EXPECT_TRUE(near(pixel(rgba, w, 270 + 175, 480), {128, 128, 128})) << name << ": beside it";
        const bool after = std::string(name) == "after.png";
        EXPECT_TRUE(near(pixel(rgba, w, 270, 480), after ? std::array<int, 3>{0, 255, 0} : std::array<int, 3>{255, 255, 255}))
            << name << ": the toggle's check shows only after the tap";
    }
}

TEST_F(WindowJourneyTest, WithoutADisplayTheAppSaysSoAndExitsTwo) {
    // Removes both variables, since a display set where the tests run would let the app start. The
    // frame count would then still end it.
    auto run = testfixtures::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + command + " --frames 5");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("ostrel-ar: --window needs a display: no display to show a window on: neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << run.out;
}

}  // namespace
