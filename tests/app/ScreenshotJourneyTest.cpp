// A drive script opens a window, taps its toggle and writes screenshots that show the window
// as laid out.
#include <gtest/gtest.h>

#include <stb_image.h>

#include "tests/fixtures/ToggleWindowScene.h"
#include "tests/fixtures/RunCommand.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    std::array<int, 3> at(int x, int yFromTop) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(yFromTop) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Picture load(const std::filesystem::path& file) {
    Picture pic;
    int n = 0;
    unsigned char* data = stbi_load(file.c_str(), &pic.w, &pic.h, &n, 4);
    if (data) {
        pic.rgba.assign(data, data + static_cast<std::size_t>(pic.w) * pic.h * 4);
        stbi_image_free(data);
    }
    return pic;
}

TEST(ScreenshotJourneyTest, ADriveScriptTapsAWindowAndCapturesIt) {
    auto dir = std::filesystem::temp_directory_path() / ("ostrel-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    testfixtures::writeToggleWindowScene(dir / "builtin");
    std::ofstream(dir / "drive.txt") << "frames 2\nscreenshot " << (dir / "before.png").string() << "\n"
                                     << "tap Window/Toggle\nscreenshot " << (dir / "after.png").string() << "\nquit\n";
    std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --builtin " + (dir / "builtin").string() +
                      " --writable " + (dir / "w").string() + " --script " + (dir / "drive.txt").string();
    auto run = testfixtures::runCommand(cmd);
    const std::string& out = run.out;
    ASSERT_EQ(run.status, 0) << out;

    Picture before = load(dir / "before.png"), after = load(dir / "after.png");
    ASSERT_EQ(before.w, 1080) << out;
    ASSERT_EQ(before.h, 1920);
    ASSERT_EQ(after.w, 1080);
    auto grey = std::array<int, 3>{128, 128, 128};
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        for (int i = 0; i < 3; ++i) {
            if (std::abs(a[i] - b[i]) > 3) return false;
        }
        return true;
    };
    // Laid out: the window in the middle of the screen, the toggle in the middle of the window.
    EXPECT_TRUE(near(before.at(100, 100), grey));
    EXPECT_TRUE(near(before.at(540 - 250, 960), {0, 0, 255})) << "window";
    EXPECT_TRUE(near(before.at(540 + 350, 960), grey)) << "outside the window";
    EXPECT_TRUE(near(before.at(540, 960), {255, 255, 255})) << "the toggle before the tap";
    EXPECT_TRUE(near(after.at(540, 960), {0, 255, 0})) << "the check after the tap";
    // Around the check the toggle is still light (the pointer hovers over it: its highlight tint).
    auto around = after.at(540 - 80, 960);
    EXPECT_TRUE(around[0] > 200 && around[1] > 200 && around[2] > 200)
        << "the toggle around the check: " << around[0] << "," << around[1] << "," << around[2];
    std::filesystem::remove_all(dir);
}

}  // namespace
