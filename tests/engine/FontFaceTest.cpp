// Fonts from outside: glyphs of every composite form are measured and drawn where their parts
// are placed, and a font whose table directory names a table twice is refused.
#include <gtest/gtest.h>

#include <numeric>

#include "engine/assets/FontAsset.h"
#include "engine/ui/FontFace.h"
#include "tests/fixtures/FontFiles.h"

namespace {

std::shared_ptr<engine::FontFace> faceOf(const std::vector<std::uint8_t>& bytes, engine::Error* error = nullptr) {
    auto asset = engine::FontAsset::decode(bytes, "made");
    if (!asset) {
        if (error) *error = asset.error();
        return nullptr;
    }
    auto face = engine::FontFace::create(*asset);
    if (!face) {
        if (error) *error = face.error();
        return nullptr;
    }
    return *face;
}

TEST(FontFaceTest, CompositeGlyphsAreDrawnWhereverTheirPartsArePlaced) {
    auto face = faceOf(testfixtures::makeFont());
    ASSERT_NE(face, nullptr);
    EXPECT_FLOAT_EQ(face->ascent(), 0.8f);
    EXPECT_FLOAT_EQ(face->descent(), -0.2f);
    struct Case {
        char32_t cp;
        float x0, x1;  // the ink box across, in ems (all are 0.7 high)
    };
    const Case cases[] = {
        {U'A', 0.1f, 0.5f},  // a square
        {U'B', 0.1f, 0.9f},  // two squares, the second placed by matching points
        {U'C', 0.3f, 0.7f},  // the square moved by an offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.cp));
        const engine::FontFace::Glyph& g = face->glyph(c.cp);
        EXPECT_NE(g.index, 0);
        EXPECT_FLOAT_EQ(g.advance, 1.0f);
        ASSERT_TRUE(g.hasBox);
        EXPECT_NEAR(g.x0, c.x0, 1e-3f);
        EXPECT_NEAR(g.x1, c.x1, 1e-3f);
        EXPECT_NEAR(g.y0, 0.0f, 1e-3f);
        EXPECT_NEAR(g.y1, 0.7f, 1e-3f);
        const auto bitmap = face->rasterize(c.cp, 100.0f);
        EXPECT_NEAR(bitmap.width, (c.x1 - c.x0) * 100, 1.5);
        EXPECT_NEAR(bitmap.height, 70, 1.5);
        EXPECT_NEAR(bitmap.left, c.x0 * 100, 1.5);
        EXPECT_NEAR(bitmap.top, -70, 1.5) << "70 pixels above the baseline";
        const double ink = std::accumulate(bitmap.coverage.begin(), bitmap.coverage.end(), 0.0) / 255.0;
        EXPECT_NEAR(ink, (c.x1 - c.x0) * 100 * 70, 100) << "every square filled";
    }
    EXPECT_EQ(face->glyph(U'Z').index, 0) << "a character the font lacks";
    EXPECT_FALSE(face->glyph(U'Z').hasBox);
}

TEST(FontFaceTest, AFontNamingATableTwiceIsRefused) {
    engine::Error error;
    EXPECT_EQ(faceOf(testfixtures::makeFont({.locaTwice = true}), &error), nullptr);
    EXPECT_NE(error.text().find("the table directory names table loca twice"), std::string::npos) << error.text();
}

}  // namespace
