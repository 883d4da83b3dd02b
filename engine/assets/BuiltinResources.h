#pragma once
// The built-in resources: a folder (data/builtin) read by relative path. Assets are asked for
// by kind and path without the file extension; the kind's extensions are tried in order
// (AssetDecoder::extensions): "UIIcon/star" as a sprite or texture reads "UIIcon/star.png" (or
// ".jpg", ".jpeg"), "Audio/click" as audio ".wav" or ".ogg", materials, meshes, animator
// controllers and object templates ".json", fonts ".ttf" or ".otf". A path that already ends
// in one of its kind's extensions is read as it is; a text is read at its path as given first.
// A video ("Video/intro.mp4") needs a side description beside it ("Video/intro.json" holding
// { "length": 12.5 }).
//
// What loads is cached per (kind, path) and named after the file ("star"). A missing file
// gives nothing, silently; an unsafe path or a malformed file gives an error line saying why.
// Scene files live under "Scenes/". Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetResolver.h"

namespace engine {

class ObjectTemplate;

class BuiltinResources : public AssetResolver {
public:
    explicit BuiltinResources(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    bool exists(std::string_view path) const;
    // The file's text; nullopt for a missing file, nullopt and an error line for an unsafe path.
    std::optional<std::string> loadText(std::string_view path) const;
    // The file's bytes; nullopt for a missing file, nullopt and an error line for an unsafe path.
    std::optional<std::vector<std::uint8_t>> loadBytes(std::string_view path) const;
    // The template at `path` (without ".json"), cached; nullptr when missing or malformed
    // (with an error line saying why).
    std::shared_ptr<ObjectTemplate> loadTemplate(std::string_view path);

    // The asset of `kind` at `path` (see above), cached.
    std::shared_ptr<Asset> load(std::string_view kind, std::string_view path);
    template <class T>
    std::shared_ptr<T> load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(load(T::kKind, path));
    }

    std::shared_ptr<Asset> resolveAsset(std::string_view kind, std::string_view name) override { return load(kind, name); }

private:
    // The relative path of the file that holds `path` as `kind`, or nullopt.
    std::optional<std::string> findFile(std::string_view kind, const std::string& path) const;
    std::shared_ptr<Asset> decodeFile(std::string_view kind, const std::string& path, const std::string& file);

    std::filesystem::path root_;
    std::unordered_map<std::string, std::shared_ptr<Asset>> cache_;  // key: kind + '\n' + path
};

}  // namespace engine
