/*
 * Checks a font's table directory byte by byte, hands the same bytes to FreeType, and then serves
 * per-character metrics and coverage bitmaps from the opened face. Creation runs the checks first,
 * so the later lookups can rely on a non-zero em size, glyph count and metric count. Metrics are
 * computed once per character in em units, while bitmaps are rendered anew on each call. Both
 * paths load into the one glyph slot of the shared FreeType face, so results are copied out before
 * the next load. Faces opened by path stay in a cache that lasts for the run, and the default face
 * goes through it too.
 */
#include "engine/ui/FontFace.h"

#include <freetype/freetype.h>
#include <freetype/ftoutln.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"

namespace engine {

namespace {

// A view of the font file that reads big-endian numbers and does not own the bytes. A read that
// would pass the end gives 0, which the zero checks in open() then reject like a missing value.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    // Subtracting after the first test avoids a sum that could wrap. With size 100, offset 98 and
    // length 4, the test is 4 <= 2, so the range is refused.
    bool has(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    std::uint16_t u16(std::uint64_t o) const { return has(o, 2) ? static_cast<std::uint16_t>(data[o] << 8 | data[o + 1]) : 0; }
    // Reinterprets the 16 bits as signed, as descents need: 0xFF38 becomes -200.
    std::int16_t i16(std::uint64_t o) const { return static_cast<std::int16_t>(u16(o)); }
    std::uint32_t u32(std::uint64_t o) const {
        return has(o, 4) ? (std::uint32_t{data[o]} << 24 | std::uint32_t{data[o + 1]} << 16 | std::uint32_t{data[o + 2]} << 8 |
                            std::uint32_t{data[o + 3]})
                         : 0;
    }
};

struct Table {
    std::uint32_t offset = 0, length = 0;
    bool present = false;
};

}  // namespace

// Holds the FreeType handles and the located tables, so the header needs no FreeType types. The
// bytes belong to the face's asset_, which is declared before impl_ and therefore outlives it on
// destruction.
struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Bytes bytes{nullptr, 0};
    Table head, hhea, hmtx, maxp, loca, glyf, cff, cmap;
    int unitsPerEm = 0;
    std::uint32_t hMetrics = 0;
    FT_F26Dot6 charSize = 0;  // the size the face is set to for rasterising (26.6 pixels an em)

    // The face goes before the library that owns it. Either may be null when open() stopped early.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // The advance width of glyph g in font units, from the horizontal metrics (the last
    // metric holds for the glyphs after it).
    int advance(int g) const {
        // Each metric takes 4 bytes with the advance first. With 10 metrics, glyph 57 uses metric
        // 9, read at byte 36 of the table. The subtraction needs hMetrics above 0, which open()
        // ensures.
        const std::uint32_t i = std::min<std::uint32_t>(static_cast<std::uint32_t>(g), hMetrics - 1);
        return bytes.u16(hmtx.offset + 4ull * i);
    }
};

FontFace::FontFace() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
FontFace::~FontFace() = default;

Result<std::shared_ptr<FontFace>> FontFace::create(std::shared_ptr<const FontAsset> asset) {
    if (!asset) return Error::because("no font");
    // The constructor is private, so std::make_shared could not call it. When open() fails, this
    // pointer releases whatever was already acquired.
    std::shared_ptr<FontFace> face(new FontFace());
    face->asset_ = std::move(asset);
    if (auto opened = face->open(); !opened) return opened.error();
    return face;
}

Status FontFace::open() {
    Impl& m = *impl_;
    const auto& raw = asset_->bytes();
    m.bytes = Bytes{raw.data(), raw.size()};
    const Bytes& b = m.bytes;
    // The table directory is checked here, before FreeType reads the font: every table inside
    // the file, each named once (two tables of one name would be read one way here and
    // another way there), the tables layout needs present and long enough.
    if (b.size < 12) return Error::because("the file is too short for a font");
    // A plain font has its directory at byte 0; a collection stores the offset of its first font
    // at byte 12. An offset past the end makes the tag read as 0, which is rejected below.
    std::uint64_t start = 0;
    if (std::memcmp(b.data, "ttcf", 4) == 0) {
        if (b.u32(8) == 0 || !b.has(12, 4)) return Error::because("the font collection lists no font");
        start = b.u32(12);
    }
    const std::uint32_t tag = b.u32(start);
    if (tag != 0x00010000 && tag != 0x74727565 /* true */ && tag != 0x4F54544F /* OTTO */) {
        return Error::because("not a TrueType or OpenType font");
    }
    const std::uint32_t numTables = b.u16(start + 4);
    // The directory is a 12-byte header and 16 bytes per table, so 10 tables need 172 bytes from
    // start. Passing this check makes the raw name reads in the loop stay in range.
    if (!b.has(start + 12, 16ull * numTables)) return Error::because("the table directory runs past the end of the file");
    std::set<std::string> named;
    for (std::uint32_t i = 0; i < numTables; ++i) {
        const std::uint64_t rec = start + 12 + 16ull * i;
        const std::string n(reinterpret_cast<const char*>(b.data + rec), 4);
        // Table offsets count from the beginning of the file, even inside a collection, so start
        // is not added.
        Table t{b.u32(rec + 8), b.u32(rec + 12), true};
        if (!b.has(t.offset, t.length)) return Error::because("table " + n + " runs past the end of the file");
        if (!named.insert(n).second) return Error::because("the table directory names table " + n + " twice");
        if (n == "head") m.head = t;
        else if (n == "hhea") m.hhea = t;
        else if (n == "hmtx") m.hmtx = t;
        else if (n == "maxp") m.maxp = t;
        else if (n == "loca") m.loca = t;
        else if (n == "glyf") m.glyf = t;
        else if (n == "CFF ") m.cff = t;
        else if (n == "cmap") m.cmap = t;
    }
    for (auto [t, name, min] : {std::tuple{&m.cmap, "cmap", 4u}, std::tuple{&m.head, "head", 54u},
                                std::tuple{&m.hhea, "hhea", 36u}, std::tuple{&m.maxp, "maxp", 6u},
                                std::tuple{&m.hmtx, "hmtx", 4u}}) {
        if (!t->present) return Error::because(std::string("the font has no ") + name + " table");
        if (t->length < min) return Error::because(std::string("the ") + name + " table is too short");
    }
    // Outlines come either as the loca and glyf pair or as a CFF table; one of the two forms is
    // enough.
    if (!(m.loca.present && m.glyf.present) && !m.cff.present) return Error::because("the font has no glyph outlines");
    m.unitsPerEm = b.u16(m.head.offset + 18);
    if (m.unitsPerEm == 0) return Error::because("the font's em size is 0");
    const int locaFormat = b.u16(m.head.offset + 50);
    if (locaFormat > 1) return Error::because("the font's glyph location format is unknown");
    numGlyphs_ = b.u16(m.maxp.offset + 4);
    if (numGlyphs_ == 0) return Error::because("the font has no glyphs");
    m.hMetrics = b.u16(m.hhea.offset + 34);
    // Glyphs beyond the last full metric store only a 2-byte side bearing. With 100 glyphs and 10
    // metrics the table needs 40 + 180 = 220 bytes.
    const std::uint64_t sideBearings = numGlyphs_ > static_cast<int>(m.hMetrics) ? 2ull * (numGlyphs_ - m.hMetrics) : 0;
    if (m.hMetrics == 0 || m.hmtx.length < 4ull * m.hMetrics + sideBearings) {
        return Error::because("the horizontal metrics table is too short");
    }
    // One more entry than glyphs is needed, since the extra one marks the end of the last glyph.
    // For 100 glyphs that is 202 bytes in the short format or 404 in the long one.
    if (m.loca.present && m.loca.length < (numGlyphs_ + 1ull) * (locaFormat ? 4 : 2)) {
        return Error::because("the glyph location table is too short");
    }
    if (FT_Init_FreeType(&m.library) != 0) return Error::because("the font library cannot start");
    // FreeType reads this memory in place without copying, so the asset must stay alive as long as
    // the face. Face index 0 matches the collection entry checked above.
    if (FT_New_Memory_Face(m.library, b.data, static_cast<FT_Long>(b.size), 0, &m.face) != 0) {
        return Error::because("the font's tables cannot be read");
    }
    if (!FT_IS_SCALABLE(m.face) || m.face->units_per_EM != m.unitsPerEm) return Error::because("the font's outlines cannot be read");
    if (FT_Select_Charmap(m.face, FT_ENCODING_UNICODE) != 0) return Error::because("the font has no usable Unicode character map");
    // Line metrics as the horizontal header gives them.
    const float em = static_cast<float>(m.unitsPerEm);
    ascent_ = static_cast<float>(b.i16(m.hhea.offset + 4)) / em;
    descent_ = static_cast<float>(b.i16(m.hhea.offset + 6)) / em;
    lineGap_ = static_cast<float>(b.i16(m.hhea.offset + 8)) / em;
    // Falls back to a line one em high when the header's ascent does not lie above its descent,
    // for instance when both are 0. The line gap is kept as read.
    if (!(ascent_ - descent_ > 0.0f)) {
        ascent_ = 0.8f;
        descent_ = -0.2f;
    }
    return {};
}

int FontFace::glyphIndex(char32_t cp) const {
    const FT_UInt g = FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(cp));
    // An index outside the checked glyph count becomes 0, the same result as for a character the
    // font lacks.
    return g < static_cast<FT_UInt>(numGlyphs_) ? static_cast<int>(g) : 0;
}

const FontFace::Glyph& FontFace::glyph(char32_t cp) const {
    // Entries are never erased, and an unordered_map keeps references valid when it grows, so
    // callers may hold the returned reference while the face lives.
    if (auto it = cache_.find(cp); it != cache_.end()) return it->second;
    Glyph out;
    out.index = glyphIndex(cp);
    const float em = static_cast<float>(impl_->unitsPerEm);
    out.advance = static_cast<float>(impl_->advance(out.index)) / em;
    // The ink box in font units: the control box of the unscaled outline (a glyph FreeType
    // cannot load is drawn as nothing).
    FT_Face face = impl_->face;
    // Loading without scale gives font units whatever size is set, so this leaves charSize true
    // for rasterize().
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(out.index), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        if (box.xMax > box.xMin && box.yMax > box.yMin) {
            out.hasBox = true;
            out.x0 = static_cast<float>(box.xMin) / em;
            out.y0 = static_cast<float>(box.yMin) / em;
            out.x1 = static_cast<float>(box.xMax) / em;
            out.y1 = static_cast<float>(box.yMax) / em;
        }
    }
    return cache_.emplace(cp, out).first->second;
}

FontFace::GlyphBitmap FontFace::rasterize(char32_t cp, float pixelSize) const {
    GlyphBitmap out;
    const Glyph& g = glyph(cp);
    // Written as a negated comparison so that NaN is also turned away.
    if (!g.hasBox || !(pixelSize > 0.0f) || pixelSize > kMaxRasterSize) return out;
    Impl& m = *impl_;
    // Rounds to the nearest 1/64 pixel: 12.3 gives 787.7, cut to 787. At 72 dpi a point equals a
    // pixel, so the size is in pixels an em.
    const auto size = static_cast<FT_F26Dot6>(pixelSize * 64.0f + 0.5f);
    if (size != m.charSize) {
        if (FT_Set_Char_Size(m.face, 0, size, 72, 72) != 0) return out;
        m.charSize = size;
    }
    if (FT_Load_Glyph(m.face, static_cast<FT_UInt>(g.index), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(m.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return out;
    }
    const FT_Bitmap& bitmap = m.face->glyph->bitmap;
    const int limit = static_cast<int>(pixelSize) * 8 + 16;  // a damaged outline never allocates without bound
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < w || w <= 0 || h <= 0 || w > limit || h > limit) return out;
    out.width = w;
    out.height = h;
    out.left = m.face->glyph->bitmap_left;
    // FreeType measures the top upward from the baseline, while this bitmap's y runs down: a top
    // 15 pixels above it becomes -15.
    out.top = -m.face->glyph->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        // Rows are copied one at a time because the pitch may exceed the width through padding;
        // the output is tightly packed.
        std::memcpy(out.coverage.data() + static_cast<std::size_t>(y) * w, bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch,
                    static_cast<std::size_t>(w));
    }
    return out;
}

Result<std::shared_ptr<FontFace>> FontFace::fromFile(const std::filesystem::path& path) {
    static std::map<std::string, Result<std::shared_ptr<FontFace>>> cache;
    // The key is the path as spelled, so two spellings of one file are read and cached separately.
    const std::string key = path.string();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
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
        // An empty setting counts as unset and keeps the built-in path.
        if (auto set = DeploymentSettings::current().get(std::string(kFontSettingKey)); set && !set->empty()) path = *set;
    }
    return path;
}

std::shared_ptr<FontFace> FontFace::defaultFace() {
    static std::set<std::string> reported;
    // The path is looked up on each call, so a changed setting takes effect at the next one.
    const std::filesystem::path path = defaultFontPath();
    auto face = fromFile(path);
    if (!face && reported.insert(path.string()).second) {
        Log::Error("UI font {0} cannot be used ({1}); texts are laid out with a fixed advance", path.string(),
                   face.error().text());
    }
    return face.valueOr(nullptr);
}

}  // namespace engine
