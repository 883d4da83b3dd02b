#pragma once
// A font ready for layout: a TrueType or OpenType font (the first face of a collection)
// read through FreeType, with per-character metrics cached.
//
// Metrics are in em units (multiply by the font size in pixels), y up from the baseline.
// The file's table directory is checked before FreeType reads it (every table inside the file,
// no table named twice, the tables that layout reads present and long enough); FreeType, made
// for fonts from anywhere, maps characters, loads outlines and rasterises them, so a damaged
// font gives an error or glyphs without ink, never a read outside its bytes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/FontAsset.h"
#include "engine/core/Result.h"

namespace engine {

class FontFace {
public:
    struct Glyph {
        int index = 0;          // 0: the font has no glyph for the character
        float advance = 0.0f;   // pen movement
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ink box; all 0 for a glyph without outline
        bool hasBox = false;
    };

    static constexpr std::string_view kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // The deployment setting that names the default UI font file.
    static constexpr std::string_view kFontSettingKey = "uiFont";

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The face, or an error for bytes that are not a usable font.
    static Result<std::shared_ptr<FontFace>> create(std::shared_ptr<const FontAsset> asset);
    // A font file, read once per path for the run (a failure is remembered too).
    static Result<std::shared_ptr<FontFace>> fromFile(const std::filesystem::path& path);
    // The default UI font: the file named by the "uiFont" deployment setting, else
    // kDefaultFontPath. nullptr when it cannot be used; that is logged as an error once per
    // path for the run.
    static std::shared_ptr<FontFace> defaultFace();
    static std::filesystem::path defaultFontPath();

    float ascent() const { return ascent_; }
    float descent() const { return descent_; }  // negative: below the baseline
    float lineGap() const { return lineGap_; }
    int glyphCount() const { return numGlyphs_; }

    const Glyph& glyph(char32_t codepoint) const;

    // A glyph's coverage rasterised at `pixelSize` pixels an em: width × height bytes (0..255),
    // the top row first. left and top place the bitmap's top-left corner relative to the pen
    // on the baseline, in pixels (x right, y down). Empty for a glyph without outline, a size
    // that is not positive, or one above kMaxRasterSize.
    struct GlyphBitmap {
        int width = 0, height = 0;
        int left = 0, top = 0;
        std::vector<std::uint8_t> coverage;
    };
    static constexpr float kMaxRasterSize = 2048.0f;
    GlyphBitmap rasterize(char32_t codepoint, float pixelSize) const;
    bool hasGlyph(char32_t codepoint) const { return glyph(codepoint).index != 0; }
    int glyphIndex(char32_t codepoint) const;

    const std::shared_ptr<const FontAsset>& asset() const { return asset_; }

private:
    struct Impl;
    FontFace();
    Status open();

    std::shared_ptr<const FontAsset> asset_;
    std::unique_ptr<Impl> impl_;
    float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0.0f;
    int numGlyphs_ = 0;
    mutable std::unordered_map<char32_t, Glyph> cache_;
};

}  // namespace engine
