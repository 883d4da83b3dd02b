#pragma once
// A resource pack (".vpak3d"): a zip archive of named assets with a manifest.
//
//   manifest.json = { "assets": [ { "name": "star", "kind": "sprite", "entry": "icons/star.png" },
//                                 { "name": "intro", "kind": "video", "entry": "video/intro.mp4",
//                                   "length": 12.5 }, ... ] }
//
// Each asset has a unique name, a kind (AssetDecoder.h lists them) and the path of its zip
// entry (a plain relative path); further fields of an entry are kept for its kind (a video's
// "length" in seconds is required). Several names may share one entry.
//
// Opening reads the manifest and checks the whole pack before it is handed out: a damaged or
// truncated archive, a missing or malformed manifest, an entry path that is absolute, has ".."
// or is not in the archive, a name used twice, an entry larger than the limit, entries larger
// than the total limit, an absurd compression ratio, an unsupported compression or
// encryption, and (with verifyEntries, the default) any entry whose data does not read back
// whole with its checksum: each makes the open fail with an error line saying why. Assets are
// decoded lazily on first request and cached per (kind, name); an asset that fails to decode
// gives an error line and nothing, and the rest of the pack stays usable. Nothing is ever
// written to disk.
//
// Asking for a name with another kind than the manifest's gives an error line and nothing,
// except that an image stored as a texture can be had as a sprite (of the whole image) and one
// stored as a sprite as a texture. A name the pack does not hold gives nothing, silently.
//
// The pack may be used from any thread (the archive and the cache are guarded). Materials
// and sprite descriptions find their textures in the pack first, then (on the main thread)
// through the running engine's asset database.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetResolver.h"
#include "engine/assets/PackOpening.h"
#include "engine/core/Result.h"

struct zip;

namespace engine {

class Workers;

// What opening a resource pack accepts.
struct ResourcePackLimits {
    std::uint64_t maxEntryBytes = std::uint64_t{512} << 20;  // uncompressed, per entry
    std::uint64_t maxTotalBytes = std::uint64_t{4} << 30;    // uncompressed, all the manifest's entries
    // Uncompressed to compressed size, for entries above ratioFloorBytes.
    double maxCompressionRatio = 200;
    std::uint64_t ratioFloorBytes = std::uint64_t{1} << 20;
    bool verifyEntries = true;  // read every entry through once while opening
};

class ResourcePack : public AssetResolver, public std::enable_shared_from_this<ResourcePack> {
public:
    static constexpr std::string_view kExtension = ".vpak3d";
    static constexpr std::string_view kManifest = "manifest.json";

    using Limits = ResourcePackLimits;

    struct Entry {
        std::string name;
        std::string kind;
        std::string path;              // inside the archive
        std::uint64_t size = 0;        // uncompressed bytes
        std::uint64_t packedSize = 0;  // compressed bytes
        nlohmann::ordered_json fields; // the whole manifest entry
    };

    // Opens the pack at once; an error (also logged) when it cannot be opened.
    static Result<std::shared_ptr<ResourcePack>> open(const std::filesystem::path& file, const Limits& limits = {});
    // Opens the pack on one of `workers` (nullptr: the running engine's); the result arrives
    // on the main thread (PackOpening.h).
    static std::shared_ptr<PackOpening> openAsync(std::filesystem::path file, const Limits& limits = {},
                                                  Workers* workers = nullptr);

    ~ResourcePack() override;
    ResourcePack(const ResourcePack&) = delete;
    ResourcePack& operator=(const ResourcePack&) = delete;

    // The file name without its extension ("cards" for "respack/cards.vpak3d").
    const std::string& name() const { return name_; }
    const std::filesystem::path& file() const { return file_; }

    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // The asset names in manifest order.
    std::vector<std::string> names() const;
    // The manifest's kind for `name`; empty when the pack does not hold it.
    std::string_view kindOf(std::string_view name) const;
    const Entry* entry(std::string_view name) const { return find(name); }
    const std::vector<Entry>& entries() const { return entries_; }

    // The asset `name` as `kind` (empty: the manifest's kind), decoded on first request and
    // cached; nullptr when absent, of another kind or undecodable (the last two logged).
    std::shared_ptr<Asset> load(std::string_view kind, std::string_view name);
    template <class T>
    std::shared_ptr<T> load(std::string_view name) {
        return std::dynamic_pointer_cast<T>(load(T::kKind, name));
    }
    // The raw bytes of an asset's entry; an error when absent or unreadable.
    Result<std::vector<std::uint8_t>> readBytes(std::string_view name);

    std::shared_ptr<Asset> resolveAsset(std::string_view kind, std::string_view name) override { return load(kind, name); }

private:
    // Reports progress 0..1 while opening; returning false stops the opening.
    using Progress = std::function<bool(double)>;

    // Each archive entry the manifest uses, once: its index in the archive and its size.
    using ToVerify = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

    ResourcePack() = default;
    // Opens the archive, reads and checks the manifest, adds its entries and (with
    // verifyEntries) reads each of them through.
    static Result<std::shared_ptr<ResourcePack>> openChecked(const std::filesystem::path& file, const Limits& limits,
                                                             const Progress& progress);
    // Adds the manifest's assets, checked against the archive and the limits.
    Result<ToVerify> addEntries(::zip* za, const nlohmann::ordered_json& assets, const Limits& limits);
    // Reads every entry of `toVerify` through, reporting the fraction of their bytes read so far.
    static Status verifyEntries(::zip* za, const ToVerify& toVerify, const Progress& progress);
    const Entry* find(std::string_view name) const;
    std::shared_ptr<Asset> decodeEntry(const Entry& e, std::string_view kind);
    Result<std::vector<std::uint8_t>> readEntry(const Entry& e);

    struct CacheSlot {
        std::shared_ptr<Asset> asset;
        std::string error;  // why it could not be decoded (asset is null)
    };

    std::filesystem::path file_;
    std::string name_;
    std::vector<Entry> entries_;
    std::vector<std::uint64_t> zipIndex_;  // per entry
    std::map<std::string, std::size_t, std::less<>> byName_;

    std::mutex zipMutex_;
    ::zip* zip_ = nullptr;
    std::mutex cacheMutex_;
    std::map<std::string, CacheSlot, std::less<>> cache_;  // key: kind + '\n' + name
};

}  // namespace engine
