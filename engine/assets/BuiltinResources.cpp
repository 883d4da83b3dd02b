#include "engine/assets/BuiltinResources.h"

#include <fstream>
#include <sstream>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"

namespace engine {

BuiltinResources::BuiltinResources(std::filesystem::path root) : root_(std::move(root)) {}

bool BuiltinResources::exists(std::string_view path) const {
    auto p = SafePath::inside(root_, path);
    std::error_code ec;
    return p && std::filesystem::is_regular_file(*p, ec);
}

std::optional<std::string> BuiltinResources::loadText(std::string_view path) const {
    auto p = SafePath::inside(root_, path);
    if (!p) {
        Log::Error("Built-in resource \"{0}\" refused: {1}", std::string(path), SafePath::whyUnsafe(path));
        return std::nullopt;
    }
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::shared_ptr<ObjectTemplate> BuiltinResources::loadTemplate(std::string_view path) {
    std::string key(path);
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    auto text = loadText(key + ".json");
    if (!text) return nullptr;
    std::string error;
    auto name = std::filesystem::path(key).filename().string();
    auto tpl = ObjectTemplate::parse(*text, name, &error);
    if (!tpl) {
        Log::Error("Template \"{0}\" is malformed: {1}", key, error);
        return nullptr;
    }
    templates_.emplace(key, tpl);
    return tpl;
}

std::shared_ptr<Asset> BuiltinResources::resolveAsset(std::string_view kind, std::string_view name) {
    if (kind == ObjectTemplate::kKind) return loadTemplate(name);
    if (kind == TextAsset::kKind) {
        auto text = loadText(name);
        if (!text) return nullptr;
        auto asset = std::make_shared<TextAsset>(std::move(*text));
        asset->name(std::filesystem::path(std::string(name)).stem().string());
        return asset;
    }
    return nullptr;
}

}  // namespace engine
