#include "engine/assets/ResourcePack.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetJson.h"
#include "engine/assets/PackOpening.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"
#include "engine/core/Log.h"
#include "engine/core/SafePath.h"
#include "engine/core/Workers.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{16} << 20;
constexpr std::size_t kMaxAssets = 100000;
constexpr std::size_t kChunk = std::size_t{1} << 20;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::string zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// A manifest text as error lines show it: quoted, at most 80 characters, no control characters.
std::string shown(std::string_view s) {
    std::string out(s.substr(0, 80));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return "\"" + out + (s.size() > 80 ? "...\"" : "\"");
}

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Reads entry `index` through to its end, so that libzip checks its checksum. The data must
// be exactly `size` bytes; it is kept in `out` when given. `onChunk` (bytes so far) may stop
// the read by returning false.
void readThrough(zip_t* za, zip_uint64_t index, std::uint64_t size, std::vector<std::uint8_t>* out,
                 const std::function<bool(std::uint64_t)>& onChunk) {
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) throw Failure(fmt::format("it cannot be read: {}", zip_strerror(za)));
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{zf};
    std::vector<std::uint8_t> scratch;
    std::uint64_t total = 0;
    if (out) out->resize(static_cast<std::size_t>(size));
    else scratch.resize(kChunk);
    std::uint8_t spare[1];
    for (;;) {
        std::uint8_t* to;
        std::uint64_t room;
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
        if (n < 0) throw Failure(fmt::format("its data is damaged: {}", zip_file_strerror(zf)));
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        if (total > size) throw Failure(fmt::format("it holds more than the {} bytes its header gives", size));
        if (onChunk && !onChunk(total)) throw Failure("the opening was stopped");
    }
    if (total != size) throw Failure(fmt::format("it holds {} bytes where its header gives {}", total, size));
}

}  // namespace

ResourcePack::~ResourcePack() {
    if (zip_) zip_discard(zip_);
}

std::shared_ptr<ResourcePack> ResourcePack::open(const std::filesystem::path& file, std::string* error,
                                                 const Limits& limits) {
    std::string why;
    auto pack = openChecked(file, limits, {}, &why);
    if (!pack) {
        Log::Error("Resource pack \"{0}\" cannot be opened: {1}", file.string(), why);
        if (error) *error = why;
    }
    return pack;
}

std::shared_ptr<ResourcePack> ResourcePack::openChecked(const std::filesystem::path& file, const Limits& limits,
                                                        const Progress& progress, std::string* error) {
    try {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) throw Failure("there is no such file");
        if (!std::filesystem::is_regular_file(file, ec)) throw Failure("it is not a file");
        int code = 0;
        ZipHandle za(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!za) {
            if (code == ZIP_ER_NOZIP) throw Failure("it is not a zip archive (or is truncated)");
            throw Failure(fmt::format("it is not a readable zip archive: {}", zipErrorText(code)));
        }
        auto statOf = [&](zip_uint64_t index, const std::string& what) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za.get(), index, 0, &st) != 0) {
                throw Failure(fmt::format("{}: {}", what, zip_strerror(za.get())));
            }
            if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
                throw Failure(fmt::format("{}: the archive does not give its size", what));
            }
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
                throw Failure(fmt::format("{}: it is encrypted", what));
            }
            if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
                throw Failure(fmt::format("{}: its compression (method {}) is not supported; use store or deflate", what,
                                          st.comp_method));
            }
            return st;
        };

        // The manifest.
        zip_int64_t manifestIndex = zip_name_locate(za.get(), std::string(kManifest).c_str(), 0);
        if (manifestIndex < 0) throw Failure("the pack has no manifest.json");
        zip_stat_t mst = statOf(static_cast<zip_uint64_t>(manifestIndex), "manifest.json");
        if (mst.size > kMaxManifestBytes) {
            throw Failure(fmt::format("manifest.json is {} bytes, more than the {} allowed", mst.size, kMaxManifestBytes));
        }
        std::vector<std::uint8_t> manifestBytes;
        try {
            readThrough(za.get(), static_cast<zip_uint64_t>(manifestIndex), mst.size, &manifestBytes, {});
        } catch (const Failure& f) {
            throw Failure(fmt::format("manifest.json: {}", f.what()));
        }
        std::string parseError;
        auto doc = AssetJson::parse({reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()}, &parseError);
        if (!doc) throw Failure("manifest.json is malformed: " + parseError);
        if (!doc->is_object() || !doc->contains("assets") || !(*doc)["assets"].is_array()) {
            throw Failure("manifest.json is malformed: expected an object with an \"assets\" array");
        }
        const json& assets = (*doc)["assets"];
        if (assets.size() > kMaxAssets) {
            throw Failure(fmt::format("manifest.json lists {} assets, more than the {} allowed", assets.size(), kMaxAssets));
        }

        auto pack = std::shared_ptr<ResourcePack>(new ResourcePack());
        pack->file_ = file;
        pack->name_ = file.stem().string();
        std::set<zip_uint64_t> counted;
        std::vector<std::pair<zip_uint64_t, std::uint64_t>> toVerify;  // index, size
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < assets.size(); ++i) {
            const json& a = assets[i];
            std::string where = fmt::format("manifest.json: assets[{}]", i);
            if (!a.is_object()) throw Failure(where + ": expected an object");
            auto textField = [&](const char* key) {
                if (!a.contains(key) || !a[key].is_string() || a[key].get<std::string>().empty()) {
                    throw Failure(fmt::format("{}: \"{}\" is missing or not a text", where, key));
                }
                return a[key].get<std::string>();
            };
            Entry e;
            e.name = textField("name");
            where += " (" + shown(e.name) + ")";
            e.kind = textField("kind");
            e.path = textField("entry");
            if (!AssetDecoder::isKind(e.kind)) throw Failure(fmt::format("{}: {} is not a kind of asset", where, shown(e.kind)));
            if (pack->byName_.count(e.name)) throw Failure(fmt::format("{}: the name is used twice", where));
            std::string unsafe = SafePath::whyUnsafe(e.path);
            if (!unsafe.empty()) throw Failure(fmt::format("{}: entry {} is refused: {}", where, shown(e.path), unsafe));
            if (e.kind == VideoClip::kKind) {
                auto length = VideoClip::lengthFrom(a);
                if (!length) throw Failure(fmt::format("{}: {}", where, length.error().text()));
            }
            zip_int64_t index = zip_name_locate(za.get(), e.path.c_str(), 0);
            if (index < 0) throw Failure(fmt::format("{}: entry {} is not in the archive", where, shown(e.path)));
            zip_stat_t st = statOf(static_cast<zip_uint64_t>(index), fmt::format("{}: entry {}", where, shown(e.path)));
            e.size = st.size;
            e.packedSize = st.comp_size;
            if (e.size > limits.maxEntryBytes) {
                throw Failure(fmt::format("{}: entry {} is {} bytes, more than the {} allowed", where, shown(e.path), e.size,
                                          limits.maxEntryBytes));
            }
            if (e.size > limits.ratioFloorBytes &&
                static_cast<double>(e.size) > limits.maxCompressionRatio * static_cast<double>(std::max<std::uint64_t>(e.packedSize, 1))) {
                throw Failure(fmt::format("{}: entry {} unpacks {} bytes from {}, beyond the {}:1 compression allowed", where,
                                          shown(e.path), e.size, e.packedSize, limits.maxCompressionRatio));
            }
            if (counted.insert(static_cast<zip_uint64_t>(index)).second) {
                total += e.size;
                if (total > limits.maxTotalBytes) {
                    throw Failure(fmt::format("the manifest's entries hold more than the {} bytes allowed in all",
                                              limits.maxTotalBytes));
                }
                toVerify.emplace_back(static_cast<zip_uint64_t>(index), e.size);
            }
            e.fields = a;
            pack->byName_.emplace(e.name, pack->entries_.size());
            pack->zipIndex_.push_back(static_cast<zip_uint64_t>(index));
            pack->entries_.push_back(std::move(e));
        }

        // Every entry reads back whole, with its checksum, before the pack is handed out.
        if (limits.verifyEntries) {
            std::uint64_t done = 0;
            for (const auto& [index, size] : toVerify) {
                auto onChunk = [&](std::uint64_t sofar) {
                    return !progress || progress(total ? static_cast<double>(done + sofar) / static_cast<double>(total) : 1.0);
                };
                try {
                    readThrough(za.get(), index, size, nullptr, onChunk);
                } catch (const Failure& f) {
                    const char* name = zip_get_name(za.get(), index, 0);
                    throw Failure(fmt::format("entry {}: {}", shown(name ? name : "?"), f.what()));
                }
                done += size;
            }
        }
        if (progress && !progress(1.0)) throw Failure("the opening was stopped");
        pack->zip_ = za.release();
        return pack;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

std::shared_ptr<PackOpening> ResourcePack::openAsync(std::filesystem::path file, const Limits& limits, Workers* workers) {
    auto op = std::shared_ptr<PackOpening>(new PackOpening(file));
    if (!workers && Workers::hasCurrent()) workers = &Workers::current();
    if (!workers) {
        op->finish(nullptr, "no engine is running to deliver the result");
        return op;
    }
    struct Opened {
        std::shared_ptr<ResourcePack> pack;
        std::string error;
    };
    auto work = workers->run("open resource pack " + file.string(), [file, limits](const WorkContext& context) {
        Opened out;
        auto progress = [&context](double fraction) {
            context.progress(fraction);
            return !context.stopRequested();
        };
        out.pack = openChecked(file, limits, progress, &out.error);
        return out;
    });
    std::weak_ptr<PackOpening> weak = op;
    op->workProgress_ = [raw = work.get()] { return raw->progress(); };  // the opening owns the work
    work->completed.add([weak](Work<Opened>& work) {
        auto self = weak.lock();
        if (!self) return;
        if (work.failed()) {
            self->finish(nullptr, work.failure());
        } else {
            Opened& opened = work.result();
            self->finish(std::move(opened.pack), std::move(opened.error));
        }
    });
    op->work_ = std::move(work);
    return op;
}

std::vector<std::string> ResourcePack::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.name);
    return out;
}

std::string_view ResourcePack::kindOf(std::string_view name) const {
    const Entry* e = find(name);
    return e ? std::string_view(e->kind) : std::string_view();
}

const ResourcePack::Entry* ResourcePack::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

std::optional<std::vector<std::uint8_t>> ResourcePack::readEntry(const Entry& e, std::string* error) {
    std::size_t i = static_cast<std::size_t>(&e - entries_.data());
    std::vector<std::uint8_t> bytes;
    try {
        std::lock_guard lock(zipMutex_);
        readThrough(zip_, zipIndex_[i], e.size, &bytes, {});
    } catch (const std::exception& f) {
        if (error) *error = fmt::format("entry {}: {}", shown(e.path), f.what());
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ResourcePack::readBytes(std::string_view name, std::string* error) {
    const Entry* e = find(name);
    if (!e) {
        if (error) *error = fmt::format("the pack holds no asset {}", shown(name));
        return std::nullopt;
    }
    return readEntry(*e, error);
}

std::shared_ptr<Asset> ResourcePack::load(std::string_view kind, std::string_view name) {
    const Entry* e = find(name);
    if (!e) return nullptr;
    std::string_view want = kind.empty() ? std::string_view(e->kind) : kind;
    if (!AssetDecoder::interchangeable(e->kind, want)) {
        Log::Error("Resource pack \"{0}\": \"{1}\" is a {2} asset, asked for as {3}", name_, e->name, e->kind,
                   std::string(want));
        return nullptr;
    }
    std::string key = std::string(want) + '\n' + e->name;
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = cache_.find(key); it != cache_.end()) {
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
    auto remember = [&](const std::string& k, std::shared_ptr<Asset> asset, std::string error) {
        std::lock_guard lock(cacheMutex_);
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
            if (auto it = cache_.find(textureKey); it != cache_.end()) texture = std::dynamic_pointer_cast<Texture>(it->second.asset);
        }
        if (texture) return remember(key, Sprite::whole(texture), {});
    }
    std::string why;
    auto bytes = readEntry(e, &why);
    if (!bytes) return remember(key, nullptr, failure(why));
    if (kind == Sprite::kKind && Texture::isImage(*bytes)) {
        auto texture = Texture::decode(*bytes, e.name);
        if (!texture) return remember(key, nullptr, failure(texture.error().text()));
        auto shared = std::dynamic_pointer_cast<Texture>(remember(textureKey, *texture, {}));
        return remember(key, Sprite::whole(shared ? shared : *texture), {});
    }
    AssetDecoder::Source source;
    source.name = e.name;
    source.format = lowerExtension(e.path);
    source.fields = &e.fields;
    std::weak_ptr<ResourcePack> self = weak_from_this();
    source.lookup = [self](std::string_view k, const std::string& n) -> std::shared_ptr<Asset> {
        auto pack = self.lock();
        if (pack && pack->contains(n)) return pack->load(k, n);
        if (AssetDatabase::hasCurrent()) return AssetDatabase::current().resolve(k, n);
        return nullptr;
    };
    auto asset = AssetDecoder::decode(kind, std::move(*bytes), source);
    if (!asset) return remember(key, nullptr, failure(asset.error().text()));
    return remember(key, *asset, {});
}

}  // namespace engine
