// Fonts from outside: the face is opened, and characters measured and drawn.
#include "engine/assets/FontAsset.h"
#include "engine/ui/FontFace.h"
#include "tests/fuzz/FuzzTarget.h"

OSTREL_FUZZ_TARGET("font") {
    auto asset = engine::FontAsset::decode(std::vector<std::uint8_t>(input.begin(), input.end()), "fuzz");
    if (!asset) return;
    auto face = engine::FontFace::create(*asset);
    if (!face) {
        fuzz::check(!face.error().text().empty(), "a refused font says why");
        return;
    }
    // Besides ordinary characters come U+FFFF, a noncharacter, U+10FFFF, the last code point, and
    // zero. A font may lack these, yet the index must still name one of its glyphs.
    for (char32_t cp : {U' ', U'A', U'g', U'0', U'龙', U'\uFFFF', U'\U0010FFFF', U'\0'}) {
        const auto& glyph = (*face)->glyph(cp);
        fuzz::check(glyph.index >= 0 && glyph.index < (*face)->glyphCount(), "a glyph of the font");
        for (float size : {12.0f, 48.0f}) {
            const auto bitmap = (*face)->rasterize(cp, size);
            // The cast makes the product a size_t, not an int. A 10 by 12 bitmap must hold 120
            // values.
            fuzz::check(bitmap.coverage.size() == static_cast<std::size_t>(bitmap.width) * bitmap.height, "a bitmap holds its pixels");
        }
    }
}
