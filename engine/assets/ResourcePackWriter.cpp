/*
 * Queues items in memory and turns them into one zip archive that starts with the manifest. The
 * add methods do no checking themselves; write() runs check() first, then builds the archive under
 * a temp name in the target's folder, syncs it and renames it into place. libzip reads the queued
 * bytes and source files when the archive is closed, so the items and the manifest text must stay
 * alive and unchanged until then. Errors leave as exceptions, and once the temp archive is open
 * the zip, sync and rename steps report theirs through one lambda that cleans up first.
 */
#include "engine/assets/ResourcePackWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/ResourcePack.h"
#include "engine/assets/VideoClip.h"
#include "engine/assets/ZipError.h"
#include "engine/core/SafePath.h"
#include "engine/core/AtomicFile.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

// Entries get this modification time, so that the same items always make the same file.
constexpr time_t kEntryTime = 946684800;  // 2000-01-01

bool alreadyCompressed(const std::string& entry) {
    std::string ext = std::filesystem::path(entry).extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* e : {".png", ".jpg", ".jpeg", ".ogg", ".mp4", ".webm", ".mov", ".m4v"}) {
        if (ext == e) return true;
    }
    return false;
}

std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    // Both bounds are inclusive, and sizeof counts the terminating zero: 62 letters and digits
    // make 63 bytes, so the last valid index is 61.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    std::string s;
    for (int i = 0; i < 6; ++i) s += letters[pick(gen)];
    return s;
}

void syncPath(const std::filesystem::path& p, bool folder) {
    int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && folder) return;  // the rename is done; a folder that cannot be synced is no failure
    if (fd < 0) throw std::runtime_error(fmt::format("Cannot open {} to sync it: {}", p.string(), std::strerror(errno)));
    int rc = ::fsync(fd);
    // Saved before close(), which may overwrite errno.
    int saved = errno;
    ::close(fd);
    if (rc != 0 && !folder) throw std::runtime_error(fmt::format("Cannot sync {}: {}", p.string(), std::strerror(saved)));
}

}  // namespace

ResourcePackWriter& ResourcePackWriter::add(std::string name, std::string kind, std::string entry,
                                            std::vector<std::uint8_t> bytes, json fields) {
    items_.push_back({std::move(name), std::move(kind), std::move(entry), std::move(bytes), {}, std::move(fields)});
    return *this;
}

ResourcePackWriter& ResourcePackWriter::addText(std::string name, std::string kind, std::string entry, std::string_view text,
                                                json fields) {
    return add(std::move(name), std::move(kind), std::move(entry), std::vector<std::uint8_t>(text.begin(), text.end()),
               std::move(fields));
}

ResourcePackWriter& ResourcePackWriter::addFile(std::string name, std::string kind, std::string entry,
                                                std::filesystem::path source, json fields) {
    items_.push_back({std::move(name), std::move(kind), std::move(entry), {}, std::move(source), std::move(fields)});
    return *this;
}

std::string ResourcePackWriter::manifest() const {
    json assets = json::array();
    for (const auto& item : items_) {
        // nlohmann::json makes an object from a list of pairs that each start with a string; the
        // ordered variant keeps this order in the text.
        json a = {{"name", item.name}, {"kind", item.kind}, {"entry", item.entry}};
        if (item.fields.is_object()) {
            // A further field called "name", "kind" or "entry" would replace the value set above,
            // which is why check() refuses those keys before write() gets here.
            for (auto it = item.fields.begin(); it != item.fields.end(); ++it) a[it.key()] = it.value();
        }
        assets.push_back(std::move(a));
    }
    return json{{"assets", std::move(assets)}}.dump(2) + "\n";
}

// Throws at the first item that breaks a rule, before write() has touched the disk. The two sets
// span the whole loop, so the second of two equal names or entries is the one reported.
void ResourcePackWriter::check() const {
    std::set<std::string> names, entries;
    for (const auto& item : items_) {
        auto fail = [&](const std::string& why) {
            throw std::runtime_error(fmt::format("Resource pack item \"{}\": {}", item.name, why));
        };
        if (item.name.empty()) fail("the name is empty");
        if (!names.insert(item.name).second) fail("the name is used twice");
        if (!AssetDecoder::isKind(item.kind)) fail(fmt::format("\"{}\" is not a kind of asset", item.kind));
        std::string unsafe = SafePath::whyUnsafe(item.entry);
        if (!unsafe.empty()) fail(fmt::format("entry \"{}\" is refused: {}", item.entry, unsafe));
        if (item.entry == ResourcePack::kManifest) fail("the entry name is kept for the manifest");
        if (!entries.insert(item.entry).second) fail(fmt::format("entry \"{}\" is used twice", item.entry));
        if (!item.fields.is_object()) fail("the further fields are not an object");
        for (const char* key : {"name", "kind", "entry"}) {
            if (item.fields.contains(key)) fail(fmt::format("\"{}\" cannot be a further field", key));
        }
        if (item.kind == VideoClip::kKind) {
            // The same test VideoClip::make applies when a clip is built, so a length refused
            // there is refused here already.
            if (auto length = VideoClip::lengthFrom(item.fields); !length) fail(length.error().text());
        }
        if (!item.source.empty()) {
            std::error_code ec;
            // With an error code the call returns false instead of throwing, so a path that cannot
            // be examined is reported like a missing file.
            if (!std::filesystem::is_regular_file(item.source, ec)) fail(fmt::format("no file {}", item.source.string()));
        }
    }
}

void ResourcePackWriter::write(const std::filesystem::path& target) const {
    check();
    auto name = target.filename();
    // A path ending in a slash, such as "respack/", has an empty file name and is refused here.
    if (name.empty() || name == "." || name == "..") throw std::runtime_error("Cannot write " + target.string() + ": not a file name");
    // A bare "cards.vpak3d" has an empty parent path; "." stands in so that the folder can be
    // created, joined and synced like any other.
    std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::runtime_error(fmt::format("Cannot create folder {}: {}", folder.string(), ec.message()));

    std::filesystem::path temp;
    zip_t* za = nullptr;
    // Tries up to 100 random names. A name found taken, by the test or by zip_open itself, leads
    // to another attempt; any other zip_open error ends the write at once.
    for (int attempt = 0; attempt < 100 && !za; ++attempt) {
        temp = folder / (AtomicFile::tempPrefix(target) + randomSuffix());
        if (std::filesystem::exists(temp, ec)) continue;
        int code = 0;
        za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
        if (!za && code != ZIP_ER_EXISTS) {
            throw std::runtime_error(fmt::format("Cannot write {}: {}", target.string(), zipErrorText(code)));
        }
    }
    if (!za) throw std::runtime_error(fmt::format("Cannot write {}: no free temp file name", target.string()));
    // From here on a failure discards the archive and removes what was written.
    auto fail = [&](const std::string& why) {
        // Dropping the archive writes nothing. The pointer is null once zip_close has succeeded,
        // and then just the temp file is left to remove.
        if (za) zip_discard(za);
        std::filesystem::remove(temp, ec);
        throw std::runtime_error(fmt::format("Cannot write {}: {}", target.string(), why));
    };
    std::string manifestText = manifest();  // must live until zip_close
    auto addEntry = [&](const std::string& entry, zip_source_t* src, bool store) {
        if (!src) fail(fmt::format("entry \"{}\": {}", entry, zip_strerror(za)));
        zip_int64_t index = zip_file_add(za, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source when it succeeds; after a failure it still
            // belongs to the caller and must be freed here.
            zip_source_free(src);
            fail(fmt::format("entry \"{}\": {}", entry, zip_strerror(za)));
        }
        auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(za, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_mtime(za, i, kEntryTime, 0) != 0) {
            fail(fmt::format("entry \"{}\": {}", entry, zip_strerror(za)));
        }
    };
    addEntry(std::string(ResourcePack::kManifest), zip_source_buffer(za, manifestText.data(), manifestText.size(), 0), false);
    for (const auto& item : items_) {
        // An empty source path marks an item held in memory. The final 0 tells libzip not to free
        // the buffer, which items_ owns; for a file, offset 0 and length -1 take all of it.
        zip_source_t* src = item.source.empty() ? zip_source_buffer(za, item.bytes.data(), item.bytes.size(), 0)
                                                : zip_source_file(za, item.source.c_str(), 0, -1);
        addEntry(item.entry, src, alreadyCompressed(item.entry));
    }
    // The actual reading, compressing and writing happens here, so an unreadable source file or a
    // full disk shows up at this point. A failed close leaves the archive open, and fail() then
    // discards it.
    if (zip_close(za) != 0) fail(zip_strerror(za));
    za = nullptr;
    try {
        // Synced before the rename, so that after a crash the target's name does not lead to data
        // that never reached the disk. The exception is caught to have the temp file removed as
        // well.
        syncPath(temp, false);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    // Source and target share a folder, so this is a rename within one file system, which replaces
    // an existing file in one step.
    std::filesystem::rename(temp, target, ec);
    // The message is copied into a string before fail() runs, because fail() reuses ec when it
    // removes the temp file.
    if (ec) fail(ec.message());
    syncPath(folder, true);
}

}  // namespace engine
