/*
 * Loads assets from files under one root folder and caches them by kind and requested path. `load`
 * drives the work: it looks in the cache, checks the path, lets `findFile` settle which file is
 * meant and passes that to `decodeFile`, which reads the bytes and calls `AssetDecoder`. Decoding
 * can come back into `load` for assets that refer to others, so the cache may gain entries while
 * an outer call is still running.
 */
#include "engine/assets/BuiltinResources.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetJson.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"

namespace engine {

namespace {

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // `tolower` is undefined for negative values, hence the `unsigned char`. The result keeps its
    // dot, as in ".png".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// root / path, or nothing (with an error line) for a path that is not safe.
std::optional<std::filesystem::path> safeInside(const std::filesystem::path& root, std::string_view path) {
    auto p = SafePath::inside(root, path);
    if (!p) Log::Error("Built-in resource \"{0}\" refused: {1}", std::string(path), SafePath::whyUnsafe(path));
    return p;
}

}  // namespace

BuiltinResources::BuiltinResources(std::filesystem::path root) : root_(std::move(root)) {}

bool BuiltinResources::exists(std::string_view path) const {
    // Uses `SafePath` directly, without the error line of `safeInside`, because `findFile` probes
    // several names in a row. The error code makes a file system failure count as "not there"
    // instead of throwing.
    auto p = SafePath::inside(root_, path);
    std::error_code ec;
    return p && std::filesystem::is_regular_file(*p, ec);
}

std::optional<std::string> BuiltinResources::loadText(std::string_view path) const {
    auto p = safeInside(root_, path);
    if (!p) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<std::vector<std::uint8_t>> BuiltinResources::loadBytes(std::string_view path) const {
    auto p = safeInside(root_, path);
    if (!p) return std::nullopt;
    std::error_code ec;
    // Opening a directory as a stream succeeds on some platforms, so only regular files get past
    // this. An empty file yields an empty vector, not nothing.
    if (!std::filesystem::is_regular_file(*p, ec)) return std::nullopt;
    std::ifstream in(*p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<ObjectTemplate> BuiltinResources::loadTemplate(std::string_view path) {
    return std::dynamic_pointer_cast<ObjectTemplate>(load(ObjectTemplate::kKind, path));
}

std::optional<std::string> BuiltinResources::findFile(std::string_view kind, const std::string& path) const {
    const auto& exts = AssetDecoder::extensions(kind);
    // Except for text, a path is tried as it stands only if its extension belongs to the kind. A
    // texture asked for as "a.txt" is not read from that file, though "a.txt" plus a texture
    // extension is still tried.
    bool asGiven = kind == TextAsset::kKind || std::find(exts.begin(), exts.end(), lowerExtension(path)) != exts.end();
    if (asGiven && exists(path)) return path;
    // When several candidates exist, the order of `exts` decides which one wins.
    for (const auto& ext : exts) {
        if (exists(path + ext)) return path + ext;
    }
    return std::nullopt;
}

std::shared_ptr<Asset> BuiltinResources::load(std::string_view kind, std::string_view path) {
    if (path.empty() || !AssetDecoder::isKind(kind)) return nullptr;
    // The line break keeps kind and path apart, so different pairs do not run together into one
    // key. The path is the one asked for: "ui/a" and "ui/a.png" are cached separately.
    std::string key = std::string(kind) + '\n' + std::string(path);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::string p(path);
    // Reports a refused path once, before the silent probing. A file that is merely missing
    // returns null with no log line.
    if (!safeInside(root_, p)) return nullptr;
    auto file = findFile(kind, p);
    if (!file) return nullptr;
    auto asset = decodeFile(kind, p, *file);
    // Failures are not cached, so a later request tries the file again and logs again.
    if (asset) cache_.emplace(std::move(key), asset);
    return asset;
}

std::shared_ptr<Asset> BuiltinResources::decodeFile(std::string_view kind, const std::string& path, const std::string& file) {
    std::string name = std::filesystem::path(file).stem().string();
    std::string ext = lowerExtension(file);
    bool image = ext == ".png" || ext == ".jpg" || ext == ".jpeg";
    // A sprite of a whole image shares the texture of the same path.
    if (kind == Sprite::kKind && image) {
        // Going through `load` rather than decoding here is what makes the texture come from, or
        // enter, the cache.
        auto texture = std::dynamic_pointer_cast<Texture>(load(Texture::kKind, path));
        return texture ? Sprite::whole(texture) : nullptr;
    }
    auto bytes = loadBytes(file);
    if (!bytes) return nullptr;
    AssetDecoder::Source source;
    source.name = name;
    // Drops the dot, so ".png" becomes "png". The empty case is kept apart because `substr(1)`
    // throws on an empty string.
    source.format = ext.empty() ? ext : ext.substr(1);
    const std::string folder = std::filesystem::path(file).parent_path().generic_string();
    // Resolves names against the asset's own folder: "b.bin" named by "models/a.x" is read from
    // "models/b.bin". The relative part is checked alone first, and `loadBytes` then checks the
    // joined path.
    source.related = [this, folder](const std::string& relative) -> std::optional<std::vector<std::uint8_t>> {
        if (!SafePath::isSafeRelative(relative)) return std::nullopt;
        return loadBytes(folder.empty() ? relative : folder + "/" + relative);
    };
    // Built-in files come first; the current database, if there is one, is asked only when they
    // give nothing.
    source.lookup = [this](std::string_view k, const std::string& n) -> std::shared_ptr<Asset> {
        if (auto own = load(k, n)) return own;
        return AssetDatabase::hasCurrent() ? AssetDatabase::current().resolve(k, n) : nullptr;
    };
    // Declared outside the branch because `source.fields` points to it and must stay valid until
    // `decode` returns.
    nlohmann::ordered_json description;
    if (kind == VideoClip::kKind) {
        // The description sits beside the video under the same name: "intro.mp4" needs
        // "intro.json". Without it the video is refused.
        std::string side = std::filesystem::path(file).replace_extension(".json").string();
        auto text = loadText(side);
        if (!text) {
            Log::Error("Built-in video \"{0}\" has no side description \"{1}\" giving its length", file, side);
            return nullptr;
        }
        auto doc = AssetJson::read(*text);
        if (!doc) {
            Log::Error("Built-in video \"{0}\": \"{1}\" is malformed: {2}", file, side, doc.error().text());
            return nullptr;
        }
        description = std::move(*doc);
        source.fields = &description;
    }
    auto asset = AssetDecoder::decode(kind, std::move(*bytes), source);
    if (!asset) {
        const std::string why = asset.error().text();
        if (kind == ObjectTemplate::kKind) Log::Error("Template \"{0}\" is malformed: {1}", path, why);
        else Log::Error("Built-in resource \"{0}\" is not a valid {1}: {2}", file, std::string(kind), why);
        return nullptr;
    }
    return *asset;
}

}  // namespace engine
