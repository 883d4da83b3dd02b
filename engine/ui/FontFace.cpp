/*
 * Turns font bytes into per-character metrics and coverage bitmaps. fromFile() loads and decodes a
 * file, create() wraps the asset, and open() checks the tables, picks a character map and hands
 * the bytes to stb_truetype. After that, glyph() maps a character through Impl's lookup and caches
 * its metrics, and rasterize() builds on the cached entry. The order matters: stb_truetype gets a
 * bare pointer without a length, so open() must finish its checks before stbtt_InitFont, and
 * outlines are checked again glyph by glyph.
 */
#include "engine/ui/FontFace.h"

#include <stb/stb_truetype.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"

namespace engine {

namespace {

// A bounded big-endian view of the font bytes. It owns nothing, so the buffer must outlive it. A
// read that does not fit gives 0 instead of failing, which callers rely on to turn bad offsets
// into a refused value.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    // Testing offset first keeps size - offset from wrapping below zero, and no sum is formed that
    // could overflow.
    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    std::uint16_t u16(std::uint64_t o) const { return has(o, 2) ? static_cast<std::uint16_t>(data[o] << 8 | data[o + 1]) : 0; }
    std::uint32_t u32(std::uint64_t o) const {
        return has(o, 4) ? (std::uint32_t{data[o]} << 24 | std::uint32_t{data[o + 1]} << 16 | std::uint32_t{data[o + 2]} << 8 |
                            std::uint32_t{data[o + 3]})
                         : 0;
    }
};

// offset counts from the start of the file, also for a face inside a collection. present tells a
// missing table from one of length 0.
struct Table {
    std::uint32_t offset = 0, length = 0;
    bool present = false;
};

}  // namespace

// The parsed state behind a face. bytes and info both refer to the asset's buffer, which must stay
// in place as long as this object is used.
struct FontFace::Impl {
    stbtt_fontinfo info{};
    Bytes bytes{nullptr, 0};
    Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff;
    int unitsPerEm = 0;
    int locaFormat = 0;
    std::uint32_t cmapSub = 0;  // offset of the chosen subtable (absolute)
    int cmapFormat = 0;          // 4 or 12; 0: none usable

    // Tells whether glyph g's outline lies within glyf, and must pass before stb_truetype is asked
    // for its box. g must be below the glyph count: entry g + 1 is read as the outline's end, and
    // open() has checked that the table holds that extra entry.
    bool glyphOutlineInside(int g) const {
        if (!loca.present) return true;  // CFF outlines: stb_truetype reads them through bounded buffers
        std::uint64_t a, b;
        // The short format stores offsets halved: entries 50 and 80 mean bytes 100 to 160 of glyf.
        if (locaFormat == 0) {
            a = std::uint64_t{bytes.u16(loca.offset + 2ull * g)} * 2;
            b = std::uint64_t{bytes.u16(loca.offset + 2ull * g + 2)} * 2;
        } else {
            a = bytes.u32(loca.offset + 4ull * g);
            b = bytes.u32(loca.offset + 4ull * g + 4);
        }
        if (a == b) return true;  // no outline
        // An outline starts with a 10-byte header (contour count and four box values), so anything
        // shorter cannot be read.
        return a < b && b <= glyf.length && b - a >= 10;
    }

    // Maps a character to a raw glyph number, 0 when unmapped. The result may still exceed the
    // font's glyph count; glyphIndex() filters that.
    int lookup(char32_t cp) const {
        const std::uint64_t s = cmapSub;
        if (cmapFormat == 12) {
            const std::uint32_t n = bytes.u32(s + 12);
            // Binary search over the half-open range lo to hi, which needs groups sorted by
            // character. Each 12-byte group holds first character, last character and first glyph:
            // with a group starting at 0x4E00 and glyph 500, 0x4E05 gives 505.
            std::uint32_t lo = 0, hi = n;
            while (lo < hi) {
                std::uint32_t mid = lo + (hi - lo) / 2;
                const std::uint64_t g = s + 16 + 12ull * mid;
                std::uint32_t start = bytes.u32(g), end = bytes.u32(g + 4);
                if (cp < start) hi = mid;
                else if (cp > end) lo = mid + 1;
                else return static_cast<int>(bytes.u32(g + 8) + (cp - start));
            }
            return 0;
        }
        if (cmapFormat == 4) {
            if (cp > 0xFFFF) return 0;
            // The field holds twice the segment count, which is also the byte length of each of
            // the four parallel arrays. The starts array begins two bytes later than the ends
            // array finishes, because a padding word lies between them.
            const std::uint32_t segX2 = bytes.u16(s + 6);
            const std::uint64_t length = bytes.u16(s + 2);
            const std::uint64_t ends = s + 14, starts = s + 16 + segX2, deltas = starts + segX2, ranges = deltas + segX2;
            for (std::uint32_t i = 0; i < segX2 / 2; ++i) {
                const std::uint16_t end = bytes.u16(ends + 2ull * i);
                // Segments are sorted by end, so the first one whose end reaches cp is the sole
                // candidate; if it starts after cp, the character is in a gap.
                if (cp > end) continue;
                const std::uint16_t start = bytes.u16(starts + 2ull * i);
                if (cp < start) return 0;
                const std::uint16_t delta = bytes.u16(deltas + 2ull * i);
                const std::uint16_t range = bytes.u16(ranges + 2ull * i);
                // The sum wraps at 65536, which is how a delta lowers a number: 65 + 65500 =
                // 65565, giving glyph 29.
                if (range == 0) return (cp + delta) & 0xFFFF;
                // A non-zero range is a byte distance from its own slot in the ranges array to the
                // segment's glyph list, so the slot's position is part of the sum. The result must
                // lie inside the subtable as well as the file.
                const std::uint64_t at = ranges + 2ull * i + range + 2ull * (cp - start);
                if (at + 2 > s + length || !bytes.has(at, 2)) return 0;
                const std::uint16_t g = bytes.u16(at);
                // A listed 0 means no glyph and must stay 0, so delta is not added to it.
                return g == 0 ? 0 : (g + delta) & 0xFFFF;
            }
        }
        return 0;
    }
};

FontFace::FontFace() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header just
// declares.
FontFace::~FontFace() = default;

Result<std::shared_ptr<FontFace>> FontFace::create(std::shared_ptr<const FontAsset> asset) {
    if (!asset) return Error::because("no font");
    std::shared_ptr<FontFace> face(new FontFace());
    // Must be set before open(), which reads the bytes through asset_. The face then shares
    // ownership of the asset for its whole life.
    face->asset_ = std::move(asset);
    if (auto opened = face->open(); !opened) return opened.error();
    return face;
}

// Checks the font and fills Impl and the metrics. On an error the object is left half filled, and
// create() drops it.
Status FontFace::open() {
    Impl& m = *impl_;
    const auto& raw = asset_->bytes();
    m.bytes = Bytes{raw.data(), raw.size()};
    const Bytes& b = m.bytes;
    if (b.size < 12) return Error::because("the file is too short for a font");
    std::uint64_t start = 0;
    if (std::memcmp(b.data, "ttcf", 4) == 0) {
        // The collection header has the font count at byte 8 and the first font's offset at byte
        // 12. An offset beyond the file makes the tag below read as 0, which is refused.
        if (b.u32(8) == 0 || !b.has(12, 4)) return Error::because("the font collection lists no font");
        start = b.u32(12);
    }
    const std::uint32_t tag = b.u32(start);
    if (tag != 0x00010000 && tag != 0x74727565 /* true */ && tag != 0x4F54544F /* OTTO */) {
        return Error::because("not a TrueType or OpenType font");
    }
    const std::uint32_t numTables = b.u16(start + 4);
    if (!b.has(start + 12, 16ull * numTables)) return Error::because("the table directory runs past the end of the file");
    for (std::uint32_t i = 0; i < numTables; ++i) {
        const std::uint64_t rec = start + 12 + 16ull * i;
        Table t{b.u32(rec + 8), b.u32(rec + 12), true};
        // Applies to every directory entry, including tables that are not used here, so one bad
        // entry rejects the font.
        if (!b.has(t.offset, t.length)) {
            return Error::because("table " + std::string(reinterpret_cast<const char*>(b.data + rec), 4) +
                                  " runs past the end of the file");
        }
        char name[5] = {};
        std::memcpy(name, b.data + rec, 4);
        const std::string n(name);
        if (n == "cmap") m.cmap = t;
        else if (n == "head") m.head = t;
        else if (n == "hhea") m.hhea = t;
        else if (n == "hmtx") m.hmtx = t;
        else if (n == "maxp") m.maxp = t;
        else if (n == "loca") m.loca = t;
        else if (n == "glyf") m.glyf = t;
        else if (n == "CFF ") m.cff = t;
    }
    // The minimum lengths cover the fixed fields read below, such as head bytes 50 to 51 and hhea
    // bytes 34 to 35.
    for (auto [t, name, min] : {std::tuple{&m.cmap, "cmap", 4u}, std::tuple{&m.head, "head", 54u},
                                std::tuple{&m.hhea, "hhea", 36u}, std::tuple{&m.maxp, "maxp", 6u},
                                std::tuple{&m.hmtx, "hmtx", 4u}}) {
        if (!t->present) return Error::because(std::string("the font has no ") + name + " table");
        if (t->length < min) return Error::because(std::string("the ") + name + " table is too short");
    }
    if (!(m.loca.present && m.glyf.present) && !m.cff.present) return Error::because("the font has no glyph outlines");
    m.unitsPerEm = b.u16(m.head.offset + 18);
    if (m.unitsPerEm == 0) return Error::because("the font's em size is 0");
    m.locaFormat = b.u16(m.head.offset + 50);
    if (m.locaFormat > 1) return Error::because("the font's glyph location format is unknown");
    numGlyphs_ = b.u16(m.maxp.offset + 4);
    if (numGlyphs_ == 0) return Error::because("the font has no glyphs");
    const std::uint32_t hMetrics = b.u16(m.hhea.offset + 34);
    // The first hMetrics glyphs have 4-byte records (advance and bearing); the rest have a 2-byte
    // bearing each. With 100 glyphs and 40 records that is 160 + 120 = 280 bytes.
    const std::uint64_t sideBearings = numGlyphs_ > static_cast<int>(hMetrics) ? 2ull * (numGlyphs_ - hMetrics) : 0;
    if (hMetrics == 0 || m.hmtx.length < 4ull * hMetrics + sideBearings) {
        return Error::because("the horizontal metrics table is too short");
    }
    // One entry more than there are glyphs, since each outline ends where the next begins: 100
    // glyphs need 202 bytes in the short format and 404 in the long one.
    if (m.loca.present && m.loca.length < (numGlyphs_ + 1ull) * (m.locaFormat ? 4 : 2)) {
        return Error::because("the glyph location table is too short");
    }
    const std::uint32_t subtables = b.u16(m.cmap.offset + 2);
    if (m.cmap.length < 4 + 8ull * subtables) return Error::because("the character map is too short");
    // The best Unicode subtable: full repertoire (format 12) first, then the basic plane (4).
    int bestRank = 0;
    for (std::uint32_t i = 0; i < subtables; ++i) {
        const std::uint64_t rec = m.cmap.offset + 4 + 8ull * i;
        const std::uint16_t platform = b.u16(rec), encoding = b.u16(rec + 2);
        const std::uint32_t off = b.u32(rec + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        // Eight bytes are enough to hold the format and the length field of either supported
        // format. The offset is compared first so the subtraction cannot wrap.
        if (!unicode || off > m.cmap.length || m.cmap.length - off < 8) continue;
        const std::uint64_t s = m.cmap.offset + off;
        const std::uint64_t room = m.cmap.length - off;
        const std::uint16_t format = b.u16(s);
        int rank = 0;
        if (format == 12) {
            const std::uint64_t len = b.u32(s + 4), groups = b.u32(s + 12);
            // The 64-bit arithmetic keeps a huge group count from wrapping into a small size.
            if (room >= 16 && len <= room && 16 + 12 * groups <= len) rank = 2;
        } else if (format == 4) {
            const std::uint64_t len = b.u16(s + 2), segX2 = b.u16(s + 6);
            // Fixed fields and padding take 16 bytes and the four arrays segX2 bytes each: 10
            // segments give segX2 = 20 and at least 96 bytes.
            if (len <= room && 16 + 4 * segX2 <= len && segX2 % 2 == 0) rank = 1;
        }
        // The strict comparison keeps the first of several equally ranked subtables.
        if (rank > bestRank) {
            bestRank = rank;
            m.cmapSub = static_cast<std::uint32_t>(s);
            m.cmapFormat = format;
        }
    }
    if (bestRank == 0) return Error::because("the font has no usable Unicode character map");
    if (!stbtt_InitFont(&m.info, b.data, static_cast<int>(start))) return Error::because("the font's tables cannot be read");
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&m.info, &asc, &desc, &gap);
    const float em = static_cast<float>(m.unitsPerEm);
    ascent_ = static_cast<float>(asc) / em;
    descent_ = static_cast<float>(desc) / em;
    lineGap_ = static_cast<float>(gap) / em;
    // Fonts whose ascent and descent give no positive line height get a line of exactly one em
    // instead; lineGap_ keeps the font's value.
    if (!(ascent_ - descent_ > 0.0f)) {
        ascent_ = 0.8f;
        descent_ = -0.2f;
    }
    return {};
}

// Limits the result to the font's own glyphs, so later table reads indexed by it stay within the
// sizes open() checked. Negative or too large numbers become 0.
int FontFace::glyphIndex(char32_t cp) const {
    int g = impl_->lookup(cp);
    return (g > 0 && g < numGlyphs_) ? g : 0;
}

// Computes metrics on first use and stores them. The returned reference stays valid as the cache
// grows, since unordered_map does not move its elements. A missing character gets glyph 0's
// advance and box. The const method writes cache_ without a lock, so calls on one face must not
// run at the same time.
const FontFace::Glyph& FontFace::glyph(char32_t cp) const {
    if (auto it = cache_.find(cp); it != cache_.end()) return it->second;
    Glyph out;
    out.index = glyphIndex(cp);
    const float em = static_cast<float>(impl_->unitsPerEm);
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, out.index, &adv, &lsb);
    out.advance = static_cast<float>(adv) / em;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (impl_->glyphOutlineInside(out.index) && stbtt_GetGlyphBox(&impl_->info, out.index, &x0, &y0, &x1, &y1) &&
        x1 > x0 && y1 > y0) {
        out.hasBox = true;
        out.x0 = static_cast<float>(x0) / em;
        out.y0 = static_cast<float>(y0) / em;
        out.x1 = static_cast<float>(x1) / em;
        out.y1 = static_cast<float>(y1) / em;
    }
    return cache_.emplace(cp, out).first->second;
}

FontFace::GlyphBitmap FontFace::rasterize(char32_t cp, float pixelSize) const {
    GlyphBitmap out;
    const Glyph& g = glyph(cp);
    // hasBox also means the outline passed its range check. The negated comparison refuses a NaN
    // size too.
    if (!g.hasBox || !(pixelSize > 0.0f) || pixelSize > kMaxRasterSize) return out;
    const float scale = pixelSize / static_cast<float>(impl_->unitsPerEm);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, g.index, scale, scale, &x0, &y0, &x1, &y1);
    // At 32 pixels an em the limit is 272 pixels a side.
    const int limit = static_cast<int>(pixelSize) * 8 + 16;  // a damaged box never allocates without bound
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > limit || y1 - y0 > limit) return out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.left = x0;
    out.top = y0;
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    // The stride equals the width, so rows are packed without padding, matching the size of
    // coverage.
    stbtt_MakeGlyphBitmap(&impl_->info, out.coverage.data(), out.width, out.height, out.width, scale, scale, g.index);
    return out;
}

Result<std::shared_ptr<FontFace>> FontFace::fromFile(const std::filesystem::path& path) {
    // Keyed by the path as written, so two spellings of one file give two faces. Entries are not
    // removed, which keeps each loaded face alive and means a file changed later is not read
    // again.
    static std::map<std::string, Result<std::shared_ptr<FontFace>>> cache;
    const std::string key = path.string();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // The lambda gathers every early return into one Result, so failures reach the cache as well.
    auto read = [&]() -> Result<std::shared_ptr<FontFace>> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return Error::because("the file cannot be read");
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto asset = FontAsset::decode(std::move(bytes), path.filename().string());
        if (!asset) return asset.error();
        return create(*asset);
    };
    return cache.emplace(key, read()).first->second;
}

std::filesystem::path FontFace::defaultFontPath() {
    std::string path(kDefaultFontPath);
    if (DeploymentSettings::hasCurrent()) {
        if (auto set = DeploymentSettings::current().get(std::string(kFontSettingKey)); set && !set->empty()) path = *set;
    }
    return path;
}

std::shared_ptr<FontFace> FontFace::defaultFace() {
    static std::set<std::string> reported;
    const std::filesystem::path path = defaultFontPath();
    auto face = fromFile(path);
    // insert() runs only after a failure, and its second is true just the first time a path is
    // added.
    if (!face && reported.insert(path.string()).second) {
        Log::Error("UI font {0} cannot be used ({1}); texts are laid out with a fixed advance", path.string(),
                   face.error().text());
    }
    return face.valueOr(nullptr);
}

}  // namespace engine
