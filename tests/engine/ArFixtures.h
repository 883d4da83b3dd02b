#pragma once
// The demo cards and their generated camera frames (content/demo/make_cards.py), for the
// tests of the image tracker, its camera sources and its tools.
#include <glm/vec2.hpp>
#include <stb/stb_image_write.h>

#include <array>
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

inline std::map<std::string, FrameTruth> frameTruths() {
    std::ifstream in(kDemo / "frames/frames.json");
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

inline float largestCornerError(const std::array<glm::vec2, 4>& a, const std::array<glm::vec2, 4>& b) {
    float m = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec2 d = a[i] - b[i];
        m = std::max(m, std::sqrt(d.x * d.x + d.y * d.y));
    }
    return m;
}

}  // namespace enginetest
