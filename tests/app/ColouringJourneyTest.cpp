// The colouring pages as a child meets them, on the real executable: the demo's colouring
// script (scripts/demo-colouring.txt) after a first launch that gave the consent, on the demo
// content (the photos of coloured-in pages in content/demo/frames/colouring, scanned through
// the image tracker), reporting to the reference backend.
//
// What the screenshots must show, checked against what content/demo/make-colouring wrote down
// for every photo (frames/colouring/colouring.json): where the page's blank paper lies, and for
// every coloured region of the page the screen points where the model draws the page points
// of that region (the region's visible part, lifted by the model's dome over it, seen in the
// photo's pose). The frame is red over a page half off the screen and nothing is captured;
// green once the page is wholly in view; after the capture, with the page taken away, the
// model lies where the page was and at the points of each region wears that region's colour:
// at least 85% of them within 40 of 255 on every channel of the colour the region was
// coloured in. Two pages of the same line one after the other (the stegosaurus, then the
// quetzalcoatlus): the second model wears the second page's colours, the shared colour
// material holding the second capture. A tap on the aeroplane's propeller turns it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/BackendFixture.h"
#include "tests/fixtures/Screenshots.h"
#include "tests/fixtures/RunCommand.h"

namespace {

namespace fs = std::filesystem;

using testfixtures::Shot;
constexpr auto load = testfixtures::loadShot;

// A frame pixel of a 540 × 960 photo is two screen pixels of the 1080 × 1920 screen.
constexpr double kFrameToScreen = 2.0;
constexpr int kTolerance = 40;

bool within(const std::array<int, 3>& got, const nlohmann::json& want) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c].get<int>()) > kTolerance) return false;
    }
    return true;
}

// The share of a frame's blank-paper points whose colour `tinted` accepts.
template <class Test>
double blankShare(const Shot& shot, const nlohmann::json& frame, Test tinted) {
    int yes = 0, all = 0;
    for (const auto& p : frame["blank"]) {
        ++all;
        if (tinted(shot.at(p[0].get<double>() * kFrameToScreen, p[1].get<double>() * kFrameToScreen))) ++yes;
    }
    return all ? static_cast<double>(yes) / all : 0.0;
}

std::size_t firstAt(const std::string& out, const std::string& text) {
    const std::size_t p = out.find(text);
    return p == std::string::npos ? out.size() : p;
}

std::size_t count(const std::string& out, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + text.size())) ++n;
    return n;
}

TEST(ColouringJourneyTest, ColouredPagesComeAliveInTheirOwnColours) {
    backendtest::LoopbackBackend backend("colouring-journey");
    const fs::path root = fs::temp_directory_path() / ("ostrel-colouring-journey-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "build/demo/shots");
    // The script names its files from the repository's root, as scripts/demo runs it.
    fs::create_directory_symlink(OSTREL_SOURCE_DIR "/data", root / "data");
    fs::create_directory_symlink(OSTREL_SOURCE_DIR "/content", root / "content");
    std::ofstream(root / "consent.txt") << "until-log 显示隐私政策弹窗 5\ntap ButtonAgree\nuntil-log Scene loaded: MainScene 60\nquit\n";
    const std::string app = std::string("cd ") + root.string() + " && " + OSTREL_BINARY_DIR + "/ostrel-ar --writable writable" +
                            " --clock 2027-01-04T09:41 --set accountServer=" + backend.url() + " --set pointServer=" + backend.url();
    auto consent = testfixtures::runCommand(app + " --script consent.txt");
    ASSERT_EQ(consent.status, 0) << consent.out;
    auto r = testfixtures::runCommand(app + " --log --script " OSTREL_SOURCE_DIR "/scripts/demo-colouring.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;

    std::ifstream in(OSTREL_SOURCE_DIR "/content/demo/frames/colouring/colouring.json");
    const nlohmann::json index = nlohmann::json::parse(in);
    const auto& frames = index["frames"];
    const fs::path shots = root / "build/demo/shots";

    // Half off the screen: red, and nothing is taken until the page is wholly in view.
    EXPECT_LT(firstAt(r.out, "c02-airplane-half-red.png"), firstAt(r.out, "Colouring page in view")) << r.out;
    EXPECT_LT(firstAt(r.out, "Colouring page in view"), firstAt(r.out, "Colouring page captured"));
    EXPECT_EQ(count(r.out, "Colouring page captured"), 4u) << "once for each page";
    const Shot half = load(shots / "c02-airplane-half-red.png");
    ASSERT_EQ(half.w, 1080);
    EXPECT_GE(blankShare(half, frames["airplane1_half.jpg"], [](auto c) { return c[0] - c[1] >= 25 && c[0] - c[2] >= 25; }), 0.8)
        << "red over the paper in view";
    const Shot green = load(shots / "c03-airplane-green.png");
    EXPECT_GE(blankShare(green, frames["airplane1_1.jpg"], [](auto c) { return c[1] - c[0] >= 25 && c[1] - c[2] >= 15; }), 0.8)
        << "green once wholly in view";
    const Shot coloured = load(shots / "c04-airplane-coloured.png");
    EXPECT_GE(blankShare(coloured, frames["airplane1_1.jpg"],
                         [](auto c) { return std::abs(c[0] - c[1]) < 20 && std::abs(c[1] - c[2]) < 25 && c[1] > 150; }),
              0.8)
        << "the frame gone: plain paper";

    // Each model, the page taken away, in its page's colours region by region.
    struct Page {
        const char* frame;
        const char* shot;
    } pages[] = {{"airplane1_1.jpg", "c05-airplane-on-the-desk.png"},
                 {"dinosaur1_stegosaurus_1.jpg", "c08-stegosaurus-on-the-desk.png"},
                 {"dinosaur2_quetzalcoatlus_1.jpg", "c10-quetzalcoatlus-on-the-desk.png"},
                 {"ocean1_1.jpg", "c12-ocean-on-the-desk.png"}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.shot);
        const Shot shot = load(shots / p.shot);
        ASSERT_EQ(shot.w, 1080);
        const auto& frame = frames[p.frame];
        const auto& regions = index["pages"][frame["page"].get<std::string>()]["regions"];
        ASSERT_FALSE(regions.empty());
        for (const auto& region : regions) {
            const std::string name = region["name"];
            const auto& points = frame["regions"][name]["model"];
            ASSERT_GE(points.size(), 6u) << name;
            int good = 0;
            std::string seen;
            for (const auto& pt : points) {
                const auto c = shot.at(pt[0].get<double>() * kFrameToScreen, pt[1].get<double>() * kFrameToScreen);
                if (within(c, region["colour"])) ++good;
                else if (seen.size() < 80) seen += " (" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
            }
            EXPECT_GE(good * 100, static_cast<int>(points.size()) * 85)
                << name << ": " << good << " of " << points.size() << " points wear " << region["colour"].dump() << "; others:" << seen;
        }
    }

    // The tap on the propeller turned it: its points no longer show it as they did.
    const Shot before = load(shots / "c05-airplane-on-the-desk.png");
    const Shot after = load(shots / "c06-airplane-propeller.png");
    int moved = 0;
    const auto& propeller = frames["airplane1_1.jpg"]["regions"]["propeller"]["model"];
    for (const auto& pt : propeller) {
        const double x = pt[0].get<double>() * kFrameToScreen, y = pt[1].get<double>() * kFrameToScreen;
        const auto a = before.at(x, y), b = after.at(x, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60) ++moved;
    }
    EXPECT_GE(moved * 3, static_cast<int>(propeller.size())) << "the propeller turned";
    EXPECT_NE(r.out.find("Colouring model: \"propeller\" was tapped"), std::string::npos);

    // Every page's scan reached the backend.
    std::vector<int> scanned;
    for (const auto& post : backend.posts()) {
        if (post.kind == "scan" && post.productId) scanned.push_back(*post.productId);
    }
    EXPECT_EQ(scanned, (std::vector<int>{7001, 7002, 7003, 7004}));
    fs::remove_all(root);
}

}  // namespace
