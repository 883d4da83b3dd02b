// Every picture, model and sound of the demo content decodes through the engine's own
// readers (libpng and libjpeg-turbo, the model reader with its budget, the audio decoders):
// content made by the content scripts must never trip the limits that keep hostile files out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/assets/ModelAsset.h"
#include "engine/assets/Texture.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Why the file does not decode; empty when it does.
std::string whyNot(const fs::path& file, const std::string& ext) {
    const auto bytes = bytesOf(file);
    const std::span<const std::uint8_t> view(bytes);
    if (ext == ".png" || ext == ".jpg") {
        auto t = engine::Texture::decode(view, file.filename().string());
        return t ? "" : t.error().text();
    }
    if (ext == ".glb" || ext == ".gltf") {
        auto m = engine::ModelAsset::readFile(file);
        return m ? "" : m.error().text();
    }
    auto a = engine::AudioClip::decode(view, file.filename().string());
    return a ? "" : a.error().text();
}

TEST(DemoContentDecodeTest, EveryPictureModelAndSoundOfTheDemoDecodes) {
    const fs::path demo = fs::path(OSTREL_SOURCE_DIR) / "content/demo";
    std::map<std::string, int> decoded;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(demo)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string ext = file.extension().string();
        if (ext != ".png" && ext != ".jpg" && ext != ".glb" && ext != ".gltf" && ext != ".ogg" && ext != ".wav") continue;
        EXPECT_EQ(whyNot(file, ext), "") << fs::relative(file, demo).string();
        ++decoded[ext];
    }
    // Each kind is there to be read: an empty folder would pass unseen.
    for (const char* ext : {".png", ".jpg", ".glb", ".ogg"}) EXPECT_GT(decoded[ext], 0) << ext;
}

}  // namespace
}  // namespace enginetest
