#pragma once
// The demo cards and their generated camera frames (content/demo/make_cards.py), for the
// tests of the image tracker, its camera sources and its tools.
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ar/ArImage.h"
#include "engine/ar/ArSystem.h"
#include "engine/assets/AssetJson.h"
#include "tests/engine/EngineFixture.h"

namespace enginetest {

// An engine whose built-in resources hold the app's AR session template.
class ArEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::copy_file(std::filesystem::path(OSTREL_SOURCE_DIR) / "data/builtin/AR Session (Vistra).json",
                                   root_ / "builtin/AR Session (Vistra).json");
    }
    engine::ar::ArSystem& ar() { return eng().ar(); }
};

inline const std::filesystem::path kDemo = std::filesystem::path(OSTREL_SOURCE_DIR) / "content/demo";

inline std::filesystem::path cardImage(const std::string& name) { return kDemo / "AnimalCard/target" / (name + ".png"); }
inline std::filesystem::path cardFrame(const std::string& file) { return kDemo / "frames" / file; }

// What the generator wrote about a frame: the card in it and where it put the card's corners.
struct FrameTruth {
    std::string target;  // empty: no card
    std::array<glm::vec2, 4> corners{};
};

// `list`: frames.json (the animal cards), products.json or dinosaurs.json (the other lines).
inline std::map<std::string, FrameTruth> frameTruths(const std::string& list = "frames.json") {
    std::ifstream in(kDemo / "frames" / list);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = engine::AssetJson::read(text.str(), "frames.json");
    std::map<std::string, FrameTruth> out;
    if (!doc) return out;
    for (const auto& [file, info] : doc->items()) {
        FrameTruth t;
        if (info.contains("target") && info["target"].is_string()) t.target = info["target"].get<std::string>();
        if (info.contains("corners") && info["corners"].is_array()) {
            for (std::size_t i = 0; i < 4; ++i) {
                auto xy = engine::AssetJson::numbers(info["corners"][i], 2, file);
                t.corners[i] = {xy[0], xy[1]};
            }
        }
        out[file] = t;
    }
    return out;
}

inline std::shared_ptr<engine::ar::CameraFrame> loadFrame(const std::filesystem::path& file, std::uint64_t index = 1) {
    auto f = engine::ar::ArImage::loadRgba(file);
    if (!f) return nullptr;
    auto frame = std::make_shared<engine::ar::CameraFrame>(std::move(*f));
    frame->index = index;
    return frame;
}

// Writes a grey PNG whose pixel (x, y) is grey(x, y).
template <class F>
inline bool writePng(const std::filesystem::path& file, int w, int h, F grey) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(grey(x, y));
    }
    return stbi_write_png(file.string().c_str(), w, h, 1, px.data(), w) != 0;
}

// A photo of `card` lying on `table`: the card `height` pixels high at its centre, turned by
// `spinDeg` in its own plane and tilted by `tiltDeg` about the frame's horizontal axis, seen
// through a pinhole of 560 pixels from the frame's centre (2 × 2 samples a pixel). `corners`
// receives where its corners lie (from the frame's top-left edge).
inline engine::ar::CameraFrame photograph(const engine::ar::CameraFrame& table, const engine::ar::CameraFrame& card, double height,
                                          double tiltDeg, double spinDeg, std::array<glm::vec2, 4>& corners) {
    const double f = 560, dist = f / height, aspect = static_cast<double>(card.width) / card.height;
    const double t = tiltDeg * 3.14159265358979 / 180, s = spinDeg * 3.14159265358979 / 180;
    const double cx = table.width / 2.0, cy = table.height / 2.0;
    // Card axes in the camera: along its width and its height, turned then tilted.
    const glm::dvec3 across(std::cos(s), std::sin(s) * std::cos(t), std::sin(s) * std::sin(t));
    const glm::dvec3 down(-std::sin(s), std::cos(s) * std::cos(t), std::cos(s) * std::sin(t));
    const glm::dvec3 centre(0, 0, dist), normal = glm::cross(across, down);
    const glm::dvec2 unit[4] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::dvec3 p = centre + across * (unit[i].x * aspect) + down * unit[i].y;
        corners[i] = {static_cast<float>(cx + f * p.x / p.z), static_cast<float>(cy + f * p.y / p.z)};
    }
    engine::ar::CameraFrame out = table;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            int hits = 0;
            for (int k = 0; k < 4; ++k) {
                const glm::dvec3 ray((x + 0.25 + 0.5 * (k % 2) - cx) / f, (y + 0.25 + 0.5 * (k / 2) - cy) / f, 1.0);
                const glm::dvec3 p = ray * (glm::dot(normal, centre) / glm::dot(normal, ray));
                const double a = glm::dot(p - centre, across) / aspect + 0.5, b = glm::dot(p - centre, down) + 0.5;
                if (a < 0 || b < 0 || a >= 1 || b >= 1) continue;
                // Bilinear, pixel centres at half pixels.
                const double u = std::clamp(a * card.width - 0.5, 0.0, card.width - 1.0), v = std::clamp(b * card.height - 0.5, 0.0, card.height - 1.0);
                const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
                const int u1 = std::min(u0 + 1, card.width - 1), v1 = std::min(v0 + 1, card.height - 1);
                const double fu = u - u0, fv = v - v0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int uu, int vv) { return card.rgba[(static_cast<std::size_t>(vv) * card.width + uu) * 4 + c]; };
                    sum[c] += (at(u0, v0) * (1 - fu) + at(u1, v0) * fu) * (1 - fv) + (at(u0, v1) * (1 - fu) + at(u1, v1) * fu) * fv;
                }
                ++hits;
            }
            if (hits == 0) continue;
            std::uint8_t* px = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                px[c] = static_cast<std::uint8_t>(std::lround((sum[c] + px[c] * (4 - hits)) / 4.0));
            }
        }
    }
    return out;
}

inline float largestCornerError(const std::array<glm::vec2, 4>& a, const std::array<glm::vec2, 4>& b) {
    float m = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec2 d = a[i] - b[i];
        m = std::max(m, std::sqrt(d.x * d.x + d.y * d.y));
    }
    return m;
}

}  // namespace enginetest
