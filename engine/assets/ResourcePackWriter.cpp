/*
 * Collects assets as a list of items and turns them into one zip archive whose first entry is the
 * manifest. The adding methods merely append; nothing is validated until write() runs check(),
 * which throws at the first bad item. write() then opens an archive over a staged file through the
 * zipOutput callback, queues the manifest and the items, and lets zip_close pull in their data and
 * push the archive out. The commit has to follow zip_close, because the staged file is incomplete
 * until then.
 */
#include "engine/assets/ResourcePackWriter.h"

#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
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

// The extension is lower-cased before comparing, so "icons/Star.PNG" becomes ".png" and is stored,
// while "data/card.json" matches nothing and is deflated. The lambda takes unsigned char because
// std::tolower is undefined for negative values.
bool alreadyCompressed(const std::string& entry) {
    std::string ext = std::filesystem::path(entry).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* e : {".png", ".jpg", ".jpeg", ".ogg", ".mp4", ".webm", ".mov", ".m4v"}) {
        if (ext == e) return true;
    }
    return false;
}

// libzip writes the archive through this source, straight into the staged temp file beside
// the target (never whole in memory, never under the target's name before it is complete).
// The archive is new: it "does not exist" until written.
struct ZipOutput {
    AtomicFile::StagedWrite& out;
    // The write cursor, kept here because writeAt takes an explicit offset; writes advance it and
    // libzip's seeks move it.
    std::uint64_t position = 0;
    zip_error_t error{};
    std::string why;  // what the staged file said when a write failed
};

// Answers libzip's requests, with `state` pointing at the ZipOutput local to write(). A failing
// command leaves its cause in o.error and returns -1; libzip then collects it through
// ZIP_SOURCE_ERROR.
zip_int64_t zipOutput(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& o = *static_cast<ZipOutput*>(state);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        // libzip reads ZIP_ER_READ with ENOENT as "no archive yet" and, given ZIP_CREATE, starts
        // an empty one. Another error code would make the open fail.
        case ZIP_SOURCE_STAT:
            zip_error_set(&o.error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&o.error, data, length);
        case ZIP_SOURCE_BEGIN_WRITE: o.position = 0; return 0;
        case ZIP_SOURCE_WRITE:
            // An exception must not unwind through libzip's C code, so it becomes an error code
            // here and its text waits in o.why, which write() prefers for its message.
            try {
                o.out.writeAt(o.position, std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length)));
            } catch (const std::exception& e) {
                o.why = e.what();
                zip_error_set(&o.error, ZIP_ER_WRITE, EIO);
                return -1;
            }
            o.position += length;
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            // `data` carries an offset and its origin. With 500 bytes written, offset 0 from the
            // start gives 0, and the next write replaces bytes already there; libzip goes back
            // like this to complete an entry's header. A result outside the file gives -1 with
            // o.error set.
            const zip_int64_t at = zip_source_seek_compute_offset(o.position, o.out.size(), data, length, &o.error);
            if (at < 0) return -1;
            o.position = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(o.position);
        case ZIP_SOURCE_COMMIT_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE: return 0;  // the staged file commits (or goes) when write() ends
        default:
            zip_error_set(&o.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

ResourcePackWriter& ResourcePackWriter::add(std::string name, std::string kind, std::string entry,
                                            std::vector<std::uint8_t> bytes, json fields) {
    // The empty source path marks the data as held in memory; write() chooses by that field.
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
    // Just the path is kept, so the file must still exist when write() runs, and its content at
    // that time is what gets packed.
    items_.push_back({std::move(name), std::move(kind), std::move(entry), {}, std::move(source), std::move(fields)});
    return *this;
}

std::string ResourcePackWriter::manifest() const {
    json assets = json::array();
    for (const auto& item : items_) {
        json a = {{"name", item.name}, {"kind", item.kind}, {"entry", item.entry}};
        if (item.fields.is_object()) {
            // Further fields are copied beside the three fixed ones, so {"length": 12.5} ends up
            // in the same object. Assigning to an existing key would replace it, which is why
            // check() refuses "name", "kind" and "entry" here.
            for (auto it = item.fields.begin(); it != item.fields.end(); ++it) a[it.key()] = it.value();
        }
        assets.push_back(std::move(a));
    }
    return json{{"assets", std::move(assets)}}.dump(2) + "\n";
}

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
        // A pack may let several names share an entry, but here each item brings its own data, so
        // a repeated path would need two zip entries of one name.
        if (!entries.insert(item.entry).second) fail(fmt::format("entry \"{}\" is used twice", item.entry));
        if (!item.fields.is_object()) fail("the further fields are not an object");
        for (const char* key : {"name", "kind", "entry"}) {
            if (item.fields.contains(key)) fail(fmt::format("\"{}\" cannot be a further field", key));
        }
        if (item.kind == VideoClip::kKind) {
            if (auto length = VideoClip::lengthFrom(item.fields); !length) fail(length.error().text());
        }
        if (!item.source.empty()) {
            std::error_code ec;
            // With the error_code overload an unreadable path yields false instead of a filesystem
            // exception, so it is reported with the item's name too.
            if (!std::filesystem::is_regular_file(item.source, ec)) fail(fmt::format("no file {}", item.source.string()));
        }
    }
}

void ResourcePackWriter::write(const std::filesystem::path& target) const {
    check();
    auto name = target.filename();
    if (name.empty() || name == "." || name == "..") throw std::runtime_error("Cannot write " + target.string() + ": not a file name");
    // A failure anywhere below leaves the target as it was: the staged file goes with `staged`.
    AtomicFile::StagedWrite staged(target, true);  // packs are served and shared
    ZipOutput output{staged, 0, {}, {}};
    zip_error_t error;
    zip_error_init(&error);
    // `output` refers to `staged` and libzip keeps a pointer to `output`, so both must outlive the
    // archive.
    zip_source_t* source = zip_source_function_create(&zipOutput, &output, &error);
    zip_t* za = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!za) {
        // The text belongs to `error`, so it is copied before zip_error_fini. A failed open leaves
        // the source with the caller, whereas a successful one hands it to the archive.
        const std::string why = zip_error_strerror(&error);
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error(fmt::format("Cannot write {}: {}", target.string(), why));
    }
    zip_error_fini(&error);
    // Callers build `why` from zip_strerror(za) first, since zip_discard frees the archive that
    // owns that text.
    auto fail = [&](const std::string& why) {
        if (za) zip_discard(za);
        throw std::runtime_error(fmt::format("Cannot write {}: {}", target.string(), why));
    };
    std::string manifestText = manifest();  // must live until zip_close
    auto addEntry = [&](const std::string& entry, zip_source_t* src, bool store) {
        if (!src) fail(fmt::format("entry \"{}\": {}", entry, zip_strerror(za)));
        // On success the archive owns `src`; on failure it is still ours and must be freed before
        // fail() throws.
        zip_int64_t index = zip_file_add(za, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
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
        // The 0 after the size tells libzip not to free the buffer: it borrows item.bytes until
        // zip_close. For a file, 0 and -1 mean from the start to the end.
        zip_source_t* src = item.source.empty() ? zip_source_buffer(za, item.bytes.data(), item.bytes.size(), 0)
                                                : zip_source_file(za, item.source.c_str(), 0, -1);
        addEntry(item.entry, src, alreadyCompressed(item.entry));
    }
    // The queued data is read, compressed and written here, so source and disk errors surface now.
    // A failed zip_close leaves the archive open, and fail() discards it.
    if (zip_close(za) != 0) fail(output.why.empty() ? std::string(zip_strerror(za)) : output.why);
    za = nullptr;
    try {
        staged.commit();
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("Cannot write {}: {}", target.string(), e.what()));
    }
}

}  // namespace engine
