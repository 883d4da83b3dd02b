/*
 * Opens a zip archive described by a JSON manifest, then reads and decodes its assets on request.
 * Opening goes from the archive to the manifest, matches each listed asset to an archive entry,
 * optionally reads those entries through, and hands the zip handle to the pack as its last step.
 * The blocking and the asynchronous opening share that path and differ in thread and progress
 * reporting. Afterwards a load looks in the cache first and reads and decodes the entry on a miss.
 * One mutex guards the zip handle and another the cache; neither is held while an asset is
 * decoded.
 */
#include "engine/assets/ResourcePack.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetJson.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"
#include "engine/assets/ZipError.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/core/Workers.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{16} << 20;
constexpr std::size_t kMaxAssets = 100000;
// Largest single read, 1 MiB. It is also how often progress is reported and a stop request
// noticed, so raising it makes stopping slower.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Discarding closes the archive without writing anything back, which suits a handle opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

using NameIndex = std::map<std::string, std::size_t, std::less<>>;

// A manifest text as error lines show it: quoted, at most 80 characters, no control characters.
std::string shown(std::string_view s) {
    std::string out(s.substr(0, 80));
    for (char& c : out) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as
        // negative and be replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return "\"" + out + (s.size() > 80 ? "...\"" : "\"");
}

// The extension without its dot, in lower case: "cards/Star.PNG" gives "png", and a path without
// an extension gives an empty string.
std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Reads entry `index` through to its end, so that libzip checks its checksum. The data must
// be exactly `size` bytes; it is kept in `out` when given. `onChunk` (bytes so far) may stop
// the read by returning false.
Status readThrough(zip_t* za, zip_uint64_t index, std::uint64_t size, std::vector<std::uint8_t>* out,
                   const std::function<bool(std::uint64_t)>& onChunk) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) return Error::because(fmt::format("it cannot be read: {}", zip_strerror(za)));
    // Declared after the null check, so it closes a valid handle on each way out, early error
    // returns included.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{zf};
    std::vector<std::uint8_t> scratch;
    std::uint64_t total = 0;
    // The whole size is allocated at once, so callers that pass `out` must have limited `size`
    // beforehand, as readManifest and placedEntry do. Without `out` one chunk is reused, and
    // memory stays at 1 MiB however large the entry is.
    if (out) out->resize(static_cast<std::size_t>(size));
    else scratch.resize(kChunk);
    std::uint8_t spare[1];
    for (;;) {
        std::uint8_t* to;
        std::uint64_t room;
        // For a size of 2.5 MiB kept in `out`, the room offered is 1 MiB, 1 MiB, 0.5 MiB and then
        // the single spare byte, where a read of 0 ends the loop. zip_fread may return less than
        // the room, so the position follows `total`, not the number of rounds.
        if (out && total < size) {
            to = out->data() + total;
            room = std::min<std::uint64_t>(size - total, kChunk);
        } else if (out) {
            to = spare;  // past the declared size: only to see the end (and the checksum test)
            room = 1;
        } else {
            to = scratch.data();
            room = kChunk;
        }
        zip_int64_t n = zip_fread(zf, to, room);
        // A checksum mismatch also arrives here, as a failed read at the end of the data. That is
        // why the loop goes on until it reads 0 instead of stopping at `size`.
        if (n < 0) return Error::because(fmt::format("its data is damaged: {}", zip_file_strerror(zf)));
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // Tested before onChunk, so progress is not reported for bytes beyond the declared size.
        if (total > size) return Error::because(fmt::format("it holds more than the {} bytes its header gives", size));
        if (onChunk && !onChunk(total)) return Error::because("the opening was stopped");
    }
    if (total != size) return Error::because(fmt::format("it holds {} bytes where its header gives {}", total, size));
    return {};
}

// The pack file's archive, opened with its consistency checked.
Result<ZipHandle> openArchive(const std::filesystem::path& file) {
    // With an error_code these calls return false instead of throwing, so a path that cannot be
    // examined is reported as a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return Error::because("there is no such file");
    if (!std::filesystem::is_regular_file(file, ec)) return Error::because("it is not a file");
    int code = 0;
    ZipHandle za(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (za) return za;
    if (code == ZIP_ER_NOZIP) return Error::because("it is not a zip archive (or is truncated)");
    return Error::because(fmt::format("it is not a readable zip archive: {}", zipErrorText(code)));
}

// What the archive says of entry `index` (`what` names it in errors): its sizes, known, and a
// storage this reader can check (not encrypted, stored or deflated).
Result<zip_stat_t> entryStat(zip_t* za, zip_uint64_t index, const std::string& what) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return Error(what, zip_strerror(za));
    // libzip marks in `valid` which fields it filled in; the others mean nothing. Both sizes are
    // required because the limits in placedEntry are computed from them.
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
        return Error(what, "the archive does not give its size");
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return Error(what, "it is encrypted");
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
        return Error(what, fmt::format("its compression (method {}) is not supported; use store or deflate", st.comp_method));
    }
    return st;
}

// The manifest's "assets" array, read whole and checked for its shape and size.
Result<json> readManifest(zip_t* za) {
    const std::string manifest(ResourcePack::kManifest);
    zip_int64_t index = zip_name_locate(za, manifest.c_str(), 0);
    if (index < 0) return Error::because("the pack has no manifest.json");
    auto st = entryStat(za, static_cast<zip_uint64_t>(index), manifest);
    if (!st) return st.error();
    // Must come before readThrough, which allocates the declared size up front. Exactly 16 MiB
    // (16777216 bytes) still passes.
    if (st->size > kMaxManifestBytes) {
        return Error::because(fmt::format("manifest.json is {} bytes, more than the {} allowed", st->size, kMaxManifestBytes));
    }
    std::vector<std::uint8_t> bytes;
    if (auto read = readThrough(za, static_cast<zip_uint64_t>(index), st->size, &bytes, {}); !read) {
        return read.error().within(manifest);
    }
    auto doc = AssetJson::read({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!doc) return Error::because("manifest.json is malformed: " + doc.error().text());
    // The order counts: contains() guards the [] after it, which on this non-const document would
    // insert a null member for a missing key.
    if (!doc->is_object() || !doc->contains("assets") || !(*doc)["assets"].is_array()) {
        return Error::because("manifest.json is malformed: expected an object with an \"assets\" array");
    }
    json& assets = (*doc)["assets"];
    if (assets.size() > kMaxAssets) {
        return Error::because(fmt::format("manifest.json lists {} assets, more than the {} allowed", assets.size(), kMaxAssets));
    }
    // `assets` is a reference into `doc`, so without the move the whole array would be copied.
    return std::move(assets);
}

// Manifest entry `i` as errors name it, once its name is known.
std::string entryWhere(std::size_t i, const std::string& name) {
    return fmt::format("manifest.json: assets[{}] ({})", i, shown(name));
}

// Manifest entry `i`: its name, kind and entry path, checked, and a video's length.
Result<ResourcePack::Entry> describedEntry(const json& a, std::size_t i, const NameIndex& byName) {
    std::string where = fmt::format("manifest.json: assets[{}]", i);
    if (!a.is_object()) return Error(where, "expected an object");
    auto textField = [&](const char* key) -> Result<std::string> {
        // contains() has to come first, because [] on a const JSON object requires the key to
        // exist. An empty text is refused like a missing one.
        if (!a.contains(key) || !a[key].is_string() || a[key].get<std::string>().empty()) {
            return Error(where, fmt::format("\"{}\" is missing or not a text", key));
        }
        return a[key].get<std::string>();
    };
    ResourcePack::Entry e;
    auto name = textField("name");
    if (!name) return name.error();
    e.name = *name;
    where = entryWhere(i, e.name);
    auto kind = textField("kind");
    if (!kind) return kind.error();
    auto path = textField("entry");
    if (!path) return path.error();
    e.kind = *kind;
    e.path = *path;
    if (!AssetDecoder::isKind(e.kind)) return Error(where, fmt::format("{} is not a kind of asset", shown(e.kind)));
    // addEntries adds names one by one as entries are accepted, so of two entries with the same
    // name the later one is reported.
    if (byName.count(e.name)) return Error(where, "the name is used twice");
    std::string unsafe = SafePath::whyUnsafe(e.path);
    if (!unsafe.empty()) return Error(where, fmt::format("entry {} is refused: {}", shown(e.path), unsafe));
    // Here the length is just checked, so that a bad one fails the opening rather than a later
    // load; the value itself stays in the fields kept below.
    if (e.kind == VideoClip::kKind) {
        if (auto length = VideoClip::lengthFrom(a); !length) return length.error().within(where);
    }
    // Keeps the whole manifest object, since decodeEntry passes it to the decoder for settings
    // that belong to the asset's kind.
    e.fields = a;
    return e;
}

// Finds entry `e` (manifest entry `i`) in the archive and sets its sizes: its archive index, or
// an error for an entry that is missing, unreadable, larger than the limit or packed beyond
// the allowed ratio.
Result<zip_uint64_t> placedEntry(zip_t* za, ResourcePack::Entry& e, std::size_t i, const ResourcePackLimits& limits) {
    const std::string where = entryWhere(i, e.name);
    zip_int64_t found = zip_name_locate(za, e.path.c_str(), 0);
    if (found < 0) return Error(where, fmt::format("entry {} is not in the archive", shown(e.path)));
    const auto index = static_cast<zip_uint64_t>(found);
    auto st = entryStat(za, index, fmt::format("{}: entry {}", where, shown(e.path)));
    if (!st) return st.error();
    e.size = st->size;
    e.packedSize = st->comp_size;
    // This judges the size the archive declares. readThrough later holds the real data to that
    // same size, so the limit covers what is actually unpacked.
    if (e.size > limits.maxEntryBytes) {
        return Error(where, fmt::format("entry {} is {} bytes, more than the {} allowed", shown(e.path), e.size,
                                        limits.maxEntryBytes));
    }
    // A packed size of 0 counts as 1, so the limit still means something for it. With a ratio
    // limit of 100, an entry packed into 1000 bytes may unpack to 100000. Entries up to
    // ratioFloorBytes are exempt, as small repetitive data can compress very well.
    const double packed = static_cast<double>(std::max<std::uint64_t>(e.packedSize, 1));
    if (e.size > limits.ratioFloorBytes && static_cast<double>(e.size) > limits.maxCompressionRatio * packed) {
        return Error(where, fmt::format("entry {} unpacks {} bytes from {}, beyond the {}:1 compression allowed",
                                        shown(e.path), e.size, e.packedSize, limits.maxCompressionRatio));
    }
    return index;
}

}  // namespace

ResourcePack::~ResourcePack() {
    if (zip_) zip_discard(zip_);
}

// Logging is done here and in openAsync, not in openChecked, so that each failure is logged once.
Result<std::shared_ptr<ResourcePack>> ResourcePack::open(const std::filesystem::path& file, const Limits& limits) {
    auto pack = openChecked(file, limits, {});
    if (!pack) Log::Error("Resource pack \"{0}\" cannot be opened: {1}", file.string(), pack.error().text());
    return pack;
}

// Runs on the caller's thread or on a worker. Exceptions from the JSON, filesystem or allocation
// calls end here as an error result, so both callers handle one form of failure.
Result<std::shared_ptr<ResourcePack>> ResourcePack::openChecked(const std::filesystem::path& file, const Limits& limits,
                                                                const Progress& progress) {
    try {
        auto za = openArchive(file);
        if (!za) return za.error();
        auto assets = readManifest(za->get());
        if (!assets) return assets.error();
        auto pack = std::shared_ptr<ResourcePack>(new ResourcePack());
        pack->file_ = file;
        pack->name_ = file.stem().string();
        auto toVerify = pack->addEntries(za->get(), *assets, limits);
        if (!toVerify) return toVerify.error();
        // Every entry reads back whole, with its checksum, before the pack is handed out.
        if (limits.verifyEntries) {
            if (auto verified = verifyEntries(za->get(), *toVerify, progress); !verified) return verified.error();
        }
        // With verification off this is the sole progress call, so a stop request is still
        // honoured before the pack is handed out.
        if (progress && !progress(1.0)) return Error::because("the opening was stopped");
        // Ownership moves once nothing can fail any more; until then an early return closes the
        // archive through `za`.
        pack->zip_ = za->release();
        return pack;
    } catch (const std::exception& e) {
        return Error::because(e.what());
    }
}

// Fills byName_, zipIndex_ and entries_ in step: position i means the same asset in all three, and
// find() and readEntry() depend on it. Returns the archive entries to verify with their sizes.
Result<ResourcePack::ToVerify> ResourcePack::addEntries(::zip* za, const json& assets, const Limits& limits) {
    // Several names may share one archive entry. Two assets on the same 10-byte entry add 10 bytes
    // to the total, not 20, and it is verified once.
    std::set<zip_uint64_t> counted;
    ToVerify toVerify;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        auto e = describedEntry(assets[i], i, byName_);
        if (!e) return e.error();
        auto index = placedEntry(za, *e, i, limits);
        if (!index) return index.error();
        if (counted.insert(*index).second) {
            total += e->size;
            if (total > limits.maxTotalBytes) {
                return Error::because(
                    fmt::format("the manifest's entries hold more than the {} bytes allowed in all", limits.maxTotalBytes));
            }
            toVerify.emplace_back(*index, e->size);
        }
        // Must precede the push_back calls: the current size of entries_ is the position this
        // entry is about to take. The name is copied here before the entry is moved from.
        byName_.emplace(e->name, entries_.size());
        zipIndex_.push_back(*index);
        entries_.push_back(std::move(*e));
    }
    return toVerify;
}

Status ResourcePack::verifyEntries(::zip* za, const ToVerify& toVerify, const Progress& progress) {
    std::uint64_t total = 0, done = 0;
    for (const auto& item : toVerify) total += item.second;
    for (const auto& [index, size] : toVerify) {
        // Progress is weighted by bytes, not by entries: with entries of 30 and 70 MB, halfway
        // through the second gives (30 + 35) / 100 = 0.65. A false return from `progress` makes
        // readThrough give up.
        auto onChunk = [&](std::uint64_t sofar) {
            return !progress || progress(total ? static_cast<double>(done + sofar) / static_cast<double>(total) : 1.0);
        };
        if (auto read = readThrough(za, index, size, nullptr, onChunk); !read) {
            const char* name = zip_get_name(za, index, 0);
            return read.error().within(fmt::format("entry {}", shown(name ? name : "?")));
        }
        done += size;
    }
    return {};
}

std::shared_ptr<PackOpening> ResourcePack::openAsync(std::filesystem::path file, const Limits& limits, Workers* workers) {
    if (!workers && Workers::hasCurrent()) workers = &Workers::current();
    auto logFailure = [file](PackOpening& done) {
        if (done.failed()) Log::Error("Resource pack \"{0}\" cannot be opened: {1}", file.string(), done.failure());
    };
    // The handler is attached before finish(), so this immediate failure is logged like one from a
    // worker.
    if (!workers) {
        auto op = std::make_shared<PackOpening>("open resource pack " + file.string());
        op->completed.add(logFailure);
        op->finish(Error::because("no engine is running to deliver the result"));
        return op;
    }
    // The path and limits are captured by value, because the work may run after this call has
    // returned.
    auto op = workers->run("open resource pack " + file.string(), [file, limits](const WorkContext& context) {
        // Joins reporting and stopping: the fraction goes out, and the returned false ends the
        // read at that chunk.
        auto progress = [&context](double fraction) {
            context.progress(fraction);
            return !context.stopRequested();
        };
        return openChecked(file, limits, progress);
    });
    // Attaching after run() is in time, since the outcome is delivered in a later frame. It also
    // puts the log line ahead of handlers the caller adds.
    op->completed.add(logFailure);
    return op;
}

std::vector<std::string> ResourcePack::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.name);
    return out;
}

// An empty view means an unknown name. Otherwise it points into the pack's own entry and must not
// outlive the pack.
std::string_view ResourcePack::kindOf(std::string_view name) const {
    const Entry* e = find(name);
    return e ? std::string_view(e->kind) : std::string_view();
}

const ResourcePack::Entry* ResourcePack::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

// `e` must be an element of entries_, not a copy, because its position is worked out from its
// address and then selects the archive index.
Result<std::vector<std::uint8_t>> ResourcePack::readEntry(const Entry& e) {
    std::size_t i = static_cast<std::size_t>(&e - entries_.data());
    std::vector<std::uint8_t> bytes;
    Status read;
    try {
        // All reads after opening share one zip handle, which libzip does not allow several
        // threads to use at once.
        std::lock_guard lock(zipMutex_);
        read = readThrough(zip_, zipIndex_[i], e.size, &bytes, {});
    } catch (const std::exception& f) {
        read = Error::because(f.what());
    }
    if (!read) return read.error().within(fmt::format("entry {}", shown(e.path)));
    return bytes;
}

Result<std::vector<std::uint8_t>> ResourcePack::readBytes(std::string_view name) {
    const Entry* e = find(name);
    if (!e) return Error::because(fmt::format("the pack holds no asset {}", shown(name)));
    return readEntry(*e);
}

// An empty `kind` asks for the entry's own kind. An unknown name gives nullptr without a log line,
// whereas a kind that does not fit is logged.
std::shared_ptr<Asset> ResourcePack::load(std::string_view kind, std::string_view name) {
    const Entry* e = find(name);
    if (!e) return nullptr;
    std::string_view want = kind.empty() ? std::string_view(e->kind) : kind;
    if (!AssetDecoder::interchangeable(e->kind, want)) {
        Log::Error("Resource pack \"{0}\": \"{1}\" is a {2} asset, asked for as {3}", name_, e->name, e->kind,
                   std::string(want));
        return nullptr;
    }
    // The kind is part of the key because one entry can be cached in several forms, such as a
    // texture and the sprite made from it. Kind "template" and name "Card" give "template\nCard".
    std::string key = std::string(want) + '\n' + e->name;
    {
        // Released before decoding, since decodeEntry locks this mutex itself and its lookups can
        // come back into load().
        std::lock_guard lock(cacheMutex_);
        if (auto it = cache_.find(key); it != cache_.end()) {
            // Failures are cached too: a later load logs the same error again and returns nullptr
            // without another read.
            if (!it->second.asset) Log::Error(it->second.error);
            return it->second.asset;
        }
    }
    // Two threads may decode the same asset at once: the first one cached wins.
    return decodeEntry(*e, want);
}

std::shared_ptr<Asset> ResourcePack::decodeEntry(const Entry& e, std::string_view kind) {
    std::string key = std::string(kind) + '\n' + e.name;
    std::string textureKey = std::string(Texture::kKind) + '\n' + e.name;
    // Stores a result, or a failure as a null asset with its error, and returns whatever the cache
    // holds afterwards. If another thread stored first, its asset is returned and this one
    // dropped, so callers share one object.
    auto remember = [&](const std::string& k, std::shared_ptr<Asset> asset, std::string error) {
        std::lock_guard lock(cacheMutex_);
        // The slot is built from copies, so `asset` and `error` are still intact for the test
        // below.
        auto [it, inserted] = cache_.try_emplace(k, CacheSlot{asset, error});
        if (inserted && !asset) Log::Error(error);
        return it->second.asset;
    };
    auto failure = [&](const std::string& why) {
        return fmt::format("Resource pack \"{}\": asset \"{}\" ({}) is not a valid {}: {}", name_, e.name, e.path,
                           std::string(kind), why);
    };

    // A sprite of a whole image shares the texture of the same name.
    if (kind == Sprite::kKind) {
        std::shared_ptr<Texture> texture;
        {
            std::lock_guard lock(cacheMutex_);
            // A cached failure holds a null asset and the cast then gives null, so the entry is
            // read as if nothing were cached. The inner block ends the lock before remember()
            // takes it again.
            if (auto it = cache_.find(textureKey); it != cache_.end()) texture = std::dynamic_pointer_cast<Texture>(it->second.asset);
        }
        if (texture) return remember(key, Sprite::whole(texture), {});
    }
    auto bytes = readEntry(e);
    if (!bytes) return remember(key, nullptr, failure(bytes.error().text()));
    // The texture is cached under its own key as well, so a later texture load returns the very
    // one the sprite uses. Sprite data that is not an image goes on to the general decoder.
    if (kind == Sprite::kKind && Texture::isImage(*bytes)) {
        auto texture = Texture::decode(*bytes, e.name);
        if (!texture) return remember(key, nullptr, failure(texture.error().text()));
        auto shared = std::dynamic_pointer_cast<Texture>(remember(textureKey, *texture, {}));
        // `shared` is null when the texture key already holds a failure; the texture just decoded
        // is used then.
        return remember(key, Sprite::whole(shared ? shared : *texture), {});
    }
    AssetDecoder::Source source;
    source.name = e.name;
    source.format = lowerExtension(e.path);
    source.fields = &e.fields;
    // A weak pointer, because the pack's cache owns the decoded assets: one that kept this lookup
    // with a strong pointer would form a cycle and keep the pack alive.
    std::weak_ptr<ResourcePack> self = weak_from_this();
    source.lookup = [self](std::string_view k, const std::string& n) -> std::shared_ptr<Asset> {
        auto pack = self.lock();
        // The pack's own assets come before the database. A name found here with an unsuitable
        // kind gives nullptr and does not fall through to the database.
        if (pack && pack->contains(n)) return pack->load(k, n);
        if (AssetDatabase::hasCurrent()) return AssetDatabase::current().resolve(k, n);
        return nullptr;
    };
    auto asset = AssetDecoder::decode(kind, std::move(*bytes), source);
    if (!asset) return remember(key, nullptr, failure(asset.error().text()));
    return remember(key, *asset, {});
}

}  // namespace engine
