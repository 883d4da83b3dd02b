#pragma once
// The built-in resources: a folder (data/builtin) read by relative path. Object templates
// are JSON files ("UIPrefab/UIMainCanvas" reads "UIPrefab/UIMainCanvas.json") parsed once
// and kept; scene files live under "Scenes/".
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/assets/AssetResolver.h"

namespace engine {

class ObjectTemplate;

class BuiltinResources : public AssetResolver {
public:
    explicit BuiltinResources(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    bool exists(std::string_view path) const;
    // The file's text; nullopt (and an error line) for a missing file or an unsafe path.
    std::optional<std::string> loadText(std::string_view path) const;
    // The template at `path` (without ".json"), cached; nullptr when missing or malformed
    // (with an error line saying why).
    std::shared_ptr<ObjectTemplate> loadTemplate(std::string_view path);

    std::shared_ptr<Asset> resolveAsset(std::string_view kind, std::string_view name) override;

private:
    std::filesystem::path root_;
    std::unordered_map<std::string, std::shared_ptr<ObjectTemplate>> templates_;
};

}  // namespace engine
