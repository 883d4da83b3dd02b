#pragma once
// Builds a resource pack file (ResourcePack.h) from named assets, for the content tool and
// for tests:
//
//   engine::ResourcePackWriter w;
//   w.addFile("star", "sprite", "icons/star.png", sourceFolder / "star.png");
//   w.add("intro", "video", "video/intro.mp4", bytes, {{"length", 12.5}});
//   w.write(folder / "respack/cards.vpak3d");
//
// write() checks every item first (a name, a known kind, a plain relative entry path, no name
// or entry used twice, a video's length, readable source files), then archives the items
// straight into an AtomicFile::StagedWrite (a temp file beside the target, synced and renamed
// over it once complete): a failure at any point leaves the target as it was and no temp file
// behind. Entries that are compressed already (images, audio, video)
// are stored, the rest deflated.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ResourcePackWriter {
public:
    // An asset from bytes in memory. `fields` are further manifest fields (a video's
    // "length"); they must not be "name", "kind" or "entry".
    ResourcePackWriter& add(std::string name, std::string kind, std::string entry, std::vector<std::uint8_t> bytes,
                            nlohmann::ordered_json fields = nlohmann::ordered_json::object());
    ResourcePackWriter& addText(std::string name, std::string kind, std::string entry, std::string_view text,
                                nlohmann::ordered_json fields = nlohmann::ordered_json::object());
    // An asset read from `source` when the pack is written.
    ResourcePackWriter& addFile(std::string name, std::string kind, std::string entry, std::filesystem::path source,
                                nlohmann::ordered_json fields = nlohmann::ordered_json::object());

    std::size_t size() const { return items_.size(); }
    // The manifest text write() puts in the pack.
    std::string manifest() const;

    // Writes the pack to `target`, replacing a file of that name. Throws std::runtime_error
    // saying which item or which step failed.
    void write(const std::filesystem::path& target) const;

private:
    struct Item {
        std::string name;
        std::string kind;
        std::string entry;
        std::vector<std::uint8_t> bytes;
        std::filesystem::path source;  // empty: bytes
        nlohmann::ordered_json fields;
    };
    void check() const;

    std::vector<Item> items_;
};

}  // namespace engine
