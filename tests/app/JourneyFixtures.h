#pragma once
// What the journey tests read back from a run of the real executable: its screenshots (and
// where two of them differ), the sounds its terminal says it started, and whole files.
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/RunCommand.h"
#include "tests/fixtures/Screenshots.h"

namespace journeytest {

// The demo content built by the content tool into a content-server folder served at `url` and a
// packaged data folder.
inline testfixtures::CommandResult buildDemoContent(const std::filesystem::path& server, const std::string& url,
                                                    const std::filesystem::path& packaged) {
    return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-content build " OSTREL_SOURCE_DIR
                                    "/content/demo --server " + server.string() + " --server-url " + url + " --packaged " +
                                    packaged.string() + " --packaged-files " OSTREL_SOURCE_DIR "/data/packaged");
}

using Shot = testfixtures::Shot;
inline Shot load(const std::filesystem::path& file) { return testfixtures::loadShot(file); }

// A rectangle of screen pixels, [left, right) x [top, bottom), y from the top.
struct Region {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// The middle of the screen, clear of the scan overlay's frame, hint and logo and of the
// windows along the bottom.
constexpr Region kMiddle{300, 420, 780, 1240};

// The pixels of a region (every second one each way) where two shots differ clearly.
struct Difference {
    int pixels = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
inline Difference differ(const Shot& a, const Shot& b, Region r = kMiddle) {
    Difference d;
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return d;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, a.h); y += 2) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, a.w); x += 2) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(a.channel(x, y, c) - b.channel(x, y, c));
            if (sum < 90) continue;
            ++d.pixels;
            d.left = std::min(d.left, x), d.right = std::max(d.right, x);
            d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
        }
    }
    return d;
}

// "sound "NAME" on CHANNEL (L s long) at T s" from the terminal.
struct Played {
    double at = -1, length = 0;
};
// Every such line, in order; on any channel when `channel` is empty.
inline std::vector<Played> playedAll(const std::string& out, const std::string& name, const std::string& channel = "") {
    std::vector<Played> all;
    const std::string key = "sound \"" + name + "\" on " + (channel.empty() ? "" : channel + " (");
    for (std::size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + 1)) {
        Played s;
        s.length = std::atof(out.c_str() + out.find('(', p) + 1);
        s.at = std::atof(out.c_str() + out.find(" at ", p) + 4);
        all.push_back(s);
    }
    return all;
}
// The first such line on `channel` (at −1 without one).
inline Played played(const std::string& out, const std::string& name, const std::string& channel) {
    const std::vector<Played> all = playedAll(out, name, channel);
    return all.empty() ? Played{} : all.front();
}

inline std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace journeytest
