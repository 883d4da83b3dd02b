// Text layout: rich text tags, font advances, wrapping, alignment, per-character data, and
// what happens without a usable font.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/Text.h"
#include "tests/engine/UiFixture.h"

namespace enginetest {
namespace {

using engine::Text;
using engine::TextAnchor;

// The whole file is read byte for byte in binary mode. A file that cannot be opened gives an empty
// vector instead of an exception, so callers have to check the size.
std::vector<std::uint8_t> systemFontBytes() {
    std::ifstream in(std::string(engine::FontFace::kDefaultFontPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UiTextTest : public UiTest {
protected:
    // Each call adds another label in the canvas's bottom-left corner. The font size of 30 is the
    // factor behind the expected widths below, where an advance of 0.5 becomes 15 pixels.
    Text* label(float w = 600, float h = 300) {
        auto* t = rect("Label", canvasObject, 0, 0, w, h)->addComponent<Text>();
        t->fontSize = 30;
        return t;
    }
};

TEST_F(UiTextTest, TheDefaultFontIsTheSystemFont) {
    ASSERT_TRUE(std::filesystem::exists(engine::FontFace::kDefaultFontPath)) << "scripts/setup installs fonts-wqy-microhei";
    Text* t = label();
    // No font is set on the label, so this is the default face.
    ASSERT_NE(t->fontFace(), nullptr);
    EXPECT_TRUE(t->fontFace()->hasGlyph(U'龙'));
    EXPECT_TRUE(t->fontFace()->hasGlyph(U'A'));
    EXPECT_FALSE(log_.contains(engine::LogLevel::Error, "UI font"));
}

TEST_F(UiTextTest, RichTextTagsProduceNoCharacters) {
    struct Case {
        const char* source;
        const char* shown;
    };
    // In these cases a tag vanishes when it is well formed. An unknown colour name, a negative
    // size, a colour of five digits or a closing tag with nothing open stays in the text as
    // written.
    const Case cases[] = {
        {"<color=#FF0000>红</color>A", "红A"},
        {"<color=red>a</color><size=40>b</size>", "ab"},
        {"<b>bold</b> <i>it</i>", "bold it"},
        {"<color=#00FF0080><size=12>x</size></color>", "x"},
        {"<color=nope>a", "<color=nope>a"},
        {"</color>a", "</color>a"},
        {"<size=-3>a</size>", "<size=-3>a</size>"},
        {"a < b > c", "a < b > c"},
        {"<color=#12345>x", "<color=#12345>x"},
    };
    Text* t = label();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        t->text = c.source;
        EXPECT_EQ(t->displayText(), c.shown);
        EXPECT_EQ(engine::TextGenerator::stripTags(c.source), c.shown);
        // Each character has four vertices, white space included: "bold it" lays out 7 characters
        // and so 28 vertices.
        EXPECT_EQ(t->generateMesh().vertexCount(), 4 * static_cast<int>(t->characters().size()));
    }
    // With rich text off the tags are ordinary characters, so all eight characters of the source
    // show.
    t->richText = false;
    t->text = "<b>x</b>";
    EXPECT_EQ(t->displayText(), "<b>x</b>");
}

// The typewriter's steps: a prefix of shown characters keeps the tags before its last one and
// closes those still open, so every step lays out as the whole text would up to there.
TEST_F(UiTextTest, ARevealedPrefixKeepsItsTagsAndClosesTheOpenOnes) {
    struct Case {
        const char* source;
        std::size_t count;
        const char* prefix;
    };
    // The count is in shown characters, so valid tags cost nothing: a count of 2 on the first
    // source takes a and b, and the colour is closed after them. Text that fails as a tag is
    // counted: the stray closing tag before an a costs 8 and the a costs 1, hence the 9.
    const Case cases[] = {
        {"<color=red>ab</color>c", 1, "<color=red>a</color>"},
        {"<color=red>ab</color>c", 2, "<color=red>ab</color>"},
        {"<color=red>ab</color>c", 3, "<color=red>ab</color>c"},
        {"<color=red>ab</color>c", 0, ""},
        {"<color=#C0F500><size=30>\u25cf</size></color>\u00a0\u4f60\u597d", 1, "<color=#C0F500><size=30>\u25cf</size></color>"},
        {"<color=#C0F500><size=30>\u25cf</size></color>\u00a0\u4f60\u597d", 3, "<color=#C0F500><size=30>\u25cf</size></color>\u00a0\u4f60"},
        // Closed innermost first; a colour closed inside a size span leaves the size open.
        {"<b><color=red><size=40>xy", 1, "<b><color=red><size=40>x</size></color></b>"},
        {"<color=red><size=40>a</color>bc", 2, "<color=red><size=40>a</color>b</size>"},
        {"<b><color=red>x</b>yz", 2, "<b><color=red>x</b>y</color>"},
        // What the generator shows as written counts as characters.
        {"<color=nope>a", 2, "<c"},
        {"</color>a", 9, "</color>a"},
        {"a<size=-3>b", 3, "a<s"},
        // Past the end: the whole source, tags after the last character included.
        {"a<b>b</b>", 5, "a<b>b</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " @" + std::to_string(c.count));
        const std::string source = c.source;
        const std::string prefix = engine::TextGenerator::revealPrefix(source, c.count);
        EXPECT_EQ(prefix, c.prefix);
        // Laid out, the prefix shows exactly the first characters of the whole text.
        const std::string shown = engine::TextGenerator::stripTags(source);
        const std::string shownPrefix = engine::TextGenerator::stripTags(prefix);
        // This comparison is on bytes, while the count is in characters. For the bullet text with
        // a count of 3 the prefix shows 8 bytes (3 + 2 + 3), but its shown length is 3.
        EXPECT_EQ(shown.compare(0, shownPrefix.size(), shownPrefix), 0);
        // A count past the end is capped: 5 on the last source gives 2, the length of "ab".
        EXPECT_EQ(engine::TextGenerator::shownLength(prefix), std::min(c.count, engine::TextGenerator::shownLength(source)));
    }
}

TEST_F(UiTextTest, TagsSetColourAndSizeOfTheirCharacters) {
    Text* t = label();
    // Blue at half alpha separates the two effects of a colour tag: the blue is gone from the
    // characters inside a span, but the 0.5 still reaches them.
    t->color = {0, 0, 1, 0.5f};
    t->text = "a<color=#FF0000>b<size=60>c</size></color><color=green>d</color>";
    const auto& ch = t->characters();
    ASSERT_EQ(ch.size(), 4u);
    EXPECT_EQ(ch[0].color, engine::Color(0, 0, 1, 0.5f));
    EXPECT_EQ(ch[1].color, engine::Color(1, 0, 0, 0.5f)) << "a span's alpha is multiplied by the text's";
    EXPECT_EQ(ch[2].color, engine::Color(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(ch[2].fontSize, 60);
    EXPECT_FLOAT_EQ(ch[1].fontSize, 30);
    // The name green stands for 0.5 in the green channel; the alpha of 0.5 comes from the label.
    EXPECT_EQ(ch[3].color, engine::Color(0, 0.5f, 0, 0.5f));
    engine::UiMesh m = t->generateMesh();
    // Vertex 4 is the first of character 1, the red b, as each character takes four.
    EXPECT_EQ(m.vertices[4].color, engine::toColor32({1, 0, 0, 0.5f}));
    EXPECT_GT(ch[2].quad.height, ch[1].quad.height);
}

TEST_F(UiTextTest, CharactersKnowTheirSourceIndexAndFollowTheFontsAdvances) {
    Text* t = label();
    t->text = "a<b>红</b>W i";
    const auto& ch = t->characters();
    ASSERT_EQ(ch.size(), 5u);
    // Indexes count bytes of the source with its tags: the opening tag fills bytes 1 to 3, the CJK
    // character 4 to 6 and the closing tag 7 to 10, which puts W at 11.
    const int sources[] = {0, 4, 11, 12, 13};  // "红" is three bytes
    const char32_t points[] = {U'a', U'红', U'W', U' ', U'i'};
    const engine::FontFace* face = t->fontFace();
    ASSERT_NE(face, nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ch[i].sourceIndex, sources[i]);
        EXPECT_EQ(ch[i].codepoint, points[i]);
        // A glyph's advance is a fraction of the font size, hence the factor 30. Each cell starts
        // where the one before it ends, so nothing is added between pairs.
        EXPECT_NEAR(ch[i].cell.width, face->glyph(points[i]).advance * 30, 1e-3f);
        if (i > 0) {
            EXPECT_NEAR(ch[i].cell.x, ch[i - 1].cell.x + ch[i - 1].cell.width, 1e-3f);
        }
    }
    EXPECT_GT(ch[2].cell.width, ch[4].cell.width) << "W is wider than i";
    // The space still has a cell, which moves the next character on, but nothing to draw.
    EXPECT_EQ(ch[3].quad.width, 0) << "white space has an empty quad";
    EXPECT_GT(ch[2].quad.width, 0);
    // The quad of "W" lies on the first line, inside the rectangle's top.
    EXPECT_LE(ch[2].quad.y + ch[2].quad.height, 300.0f);
    // Points are looked up in the same coordinates as the cells, and -1 stands for a point on no
    // character.
    EXPECT_EQ(t->characterAt(ch[1].cell.center()), 1);
    EXPECT_EQ(t->characterAt({-50, -50}), -1);
}

TEST_F(UiTextTest, WrapsAtSpacesBetweenCjkCharactersAndAtLineBreaks) {
    Text* t = label();
    const float em = 30;
    const engine::FontFace* face = t->fontFace();
    ASSERT_NE(face, nullptr);
    // The widths for the Latin cases are multiples of this word of four m's, so the expected
    // breaks need no pixel values from the font.
    const float word = face->glyph('m').advance * em * 4;
    // Lines count characters but substr needs bytes, so each character is cut out by its source
    // index and length. The indexes refer to the source, so they fit the displayed text here just
    // because these strings have no tags.
    auto linesOf = [&](const std::string& s) {
        t->text = s;
        std::vector<std::string> out;
        for (const auto& line : t->lines()) {
            std::string text;
            for (int i = 0; i < line.characterCount; ++i) {
                const auto& c = t->characters()[line.firstCharacter + i];
                text += t->displayText().substr(c.sourceIndex, c.sourceLength);
            }
            out.push_back(text);
        }
        return out;
    };
    // Two words and their space need more than 2 word widths, so at 1.5 each word gets its own
    // line. The space at a break stays at the end of the line it closes.
    t->rectTransform()->sizeDelta.x = word * 1.5f;  // one word a line
    EXPECT_EQ(linesOf("mmmm mmmm mmmm"), (std::vector<std::string>{"mmmm ", "mmmm ", "mmmm"}));
    // Two words and a space fit into 2.5 word widths; a third word would need more than 3.
    t->rectTransform()->sizeDelta.x = word * 2.5f;
    EXPECT_EQ(linesOf("mmmm mmmm mmmm"), (std::vector<std::string>{"mmmm mmmm ", "mmmm"}));
    // A line break belongs to the line it ends, so the empty line in the middle still holds one
    // character.
    EXPECT_EQ(linesOf("mm\n\nmm"), (std::vector<std::string>{"mm\n", "\n", "mm"}));
    // 3.2 ems are 96 pixels: three characters of 30 take 90, and a fourth would reach 120.
    t->rectTransform()->sizeDelta.x = em * 3.2f;  // three CJK characters
    EXPECT_EQ(linesOf("一二三四五六七"), (std::vector<std::string>{"一二三", "四五六", "七"}));
    // The limit is exactly two m's, so a run that just fills the width has to count as fitting;
    // otherwise four lines would come out instead of 2.
    t->rectTransform()->sizeDelta.x = word * 0.5f;  // a word longer than the width breaks inside
    EXPECT_EQ(linesOf("mmmm").size(), 2u);
    // The narrow width stays set, and overflow has to ignore it.
    t->horizontalOverflow = Text::HorizontalWrapMode::Overflow;
    EXPECT_EQ(linesOf("mmmm mmmm mmmm").size(), 1u);
    EXPECT_GT(t->preferredWidth(), word * 3);

    // Lines stack downwards, each a line height apart.
    t->horizontalOverflow = Text::HorizontalWrapMode::Wrap;
    // Each letter fits the width left from above, so the line breaks alone make the three lines.
    t->text = "a\nb\nc";
    ASSERT_EQ(t->lines().size(), 3u);
    const float single = t->lines()[0].height;
    // y grows upwards, so an earlier line has the greater baseline.
    EXPECT_NEAR(t->lines()[0].baseline - t->lines()[1].baseline, single, 1e-3f);
    EXPECT_NEAR(t->preferredHeight(), single * 3, 1e-3f);
    // The text is not set again: changing the spacing alone has to give a new layout.
    t->lineSpacing = 2;
    EXPECT_NEAR(t->lines()[0].baseline - t->lines()[1].baseline, single * 2, 1e-3f);
}

TEST_F(UiTextTest, AlignmentPlacesTheBlockInTheRectangle) {
    Text* t = label(600, 300);
    t->text = "ab";
    const float w = t->preferredWidth();
    const float h = t->preferredHeight();
    // The anchors form a 3 by 3 grid, row by row from the top left: a % 3 is the column and a / 3
    // the row. For a = 5 the whole free width lies to the left, so the line starts at 600 - w, and
    // half the free height lies above, so its top is at 300 - (300 - h) / 2.
    for (int a = 0; a < 9; ++a) {
        SCOPED_TRACE(a);
        t->alignment = static_cast<TextAnchor>(a);
        const auto& line = t->lines().at(0);
        const float left = t->characters().at(0).cell.x;
        const float expectLeft = (600 - w) * 0.5f * static_cast<float>(a % 3);
        const float expectTop = 300 - (300 - h) * 0.5f * static_cast<float>(a / 3);
        EXPECT_NEAR(left, expectLeft, 1e-3f);
        EXPECT_NEAR(line.top, expectTop, 1e-3f);
    }
}

TEST_F(UiTextTest, WithoutAUsableFontTextsUseAFixedAdvanceAndOneError) {
    // This is set before a text asks for its face. A configured font that fails is not replaced by
    // the system font: the face stays null.
    eng().deployment().set("uiFont", (root_ / "no-such-font.ttf").string());
    Text* a = label();
    a->text = "ab 龙";
    Text* b = rect("Other", canvasObject, 0, 0, 100, 100)->addComponent<Text>();
    b->text = "x";
    EXPECT_EQ(a->fontFace(), nullptr);
    EXPECT_EQ(b->fontFace(), nullptr);
    // Two texts asked for the face, yet the failure is logged once.
    EXPECT_EQ(log_.count("no-such-font.ttf cannot be used"), 1u);
    const auto& ch = a->characters();
    ASSERT_EQ(ch.size(), 4u);
    // Without a face the advance is half the font size for the a and the full size for the CJK
    // character: 15 and 30.
    EXPECT_FLOAT_EQ(ch[0].cell.width, 15);
    EXPECT_FLOAT_EQ(ch[3].cell.width, 30);
    EXPECT_EQ(a->generateMesh().vertexCount(), 16);
    // Frames have to run through while both texts have no face.
    eng().runFrames(2);
}

TEST_F(UiTextTest, ADamagedFontIsRefusedAndTheDefaultUsed) {
    auto bytes = systemFontBytes();
    ASSERT_GT(bytes.size(), 100000u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4096)});
    // Sixteen bytes end just after the first face's offset, which sits in bytes 12 to 15.
    cases.push_back({"header only", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16)});
    auto wild = bytes;
    // The first face's table directory (the file is a collection): offsets far outside.
    const std::size_t face = std::size_t{bytes[12]} << 24 | std::size_t{bytes[13]} << 16 | std::size_t{bytes[14]} << 8 | bytes[15];
    // Table records of 16 bytes follow the face's 12-byte header, each with a big-endian offset at
    // byte 8. Setting its top byte to 0x7F in the first eight records moves those offsets past 2
    // billion, far beyond the 400000 bytes kept.
    for (std::size_t i = face + 12; i < face + 12 + 16 * 8; i += 16) wild[i + 8] = 0x7F;
    cases.push_back({"tables outside", std::vector<std::uint8_t>(wild.begin(), wild.begin() + 400000)});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Decoding accepts all three, as their first bytes are intact; the damage is found when a
        // face is made from the asset.
        auto decoded = engine::FontAsset::decode(c.bytes, c.what);
        ASSERT_TRUE(decoded) << "it starts like a font: " << decoded.error().text();
        auto asset = *decoded;
        auto face = engine::FontFace::create(asset);
        EXPECT_FALSE(face);
        EXPECT_FALSE(face.error().text().empty());
        Text* t = label();
        // A text given the refused asset falls back to the default face and still lays out both
        // characters. The logged error carries the name passed to decode.
        t->font = asset;
        t->text = "ok";
        EXPECT_EQ(t->characters().size(), 2u);
        EXPECT_TRUE(log_.contains(engine::LogLevel::Error, std::string("Font ") + c.what));
        EXPECT_EQ(t->fontFace(), engine::FontFace::defaultFace().get());
        // The label goes before the next case adds its own, and t is not used after this.
        engine::destroy(&t->sceneObject());
    }
    // The whole file as an asset works.
    auto decodedGood = engine::FontAsset::decode(bytes, "wqy");
    ASSERT_TRUE(decodedGood);
    auto good = *decodedGood;
    Text* t = label();
    t->font = good;
    ASSERT_NE(t->fontFace(), nullptr);
    EXPECT_EQ(t->fontFace()->asset(), good);
}

// Shows its text without "[[" and "]]" marks, as a text with its own markup does.
class MarkedText : public Text {
protected:
    // Both brackets of a pair are dropped: ++i passes the first and the loop's own step the
    // second. The bound is tested before text[i + 1] is read, so a bracket at the very end is
    // kept, as is a single one elsewhere.
    std::string textToLayOut() const override {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i + 1 < text.size() && ((text[i] == '[' && text[i + 1] == '[') || (text[i] == ']' && text[i + 1] == ']'))) {
                ++i;
                continue;
            }
            out += text[i];
        }
        return out;
    }
};

TEST_F(UiTextTest, ASubclassLaysOutTextDerivedFromItsSource) {
    auto* t = rect("Marked", canvasObject, 0, 0, 600, 100)->addComponent<MarkedText>();
    t->text = "abcdef[[link]]!";
    EXPECT_EQ(t->displayText(), "abcdeflink!");
    EXPECT_EQ(t->text, "abcdef[[link]]!") << "the source stays the text";
    // The mesh is built from the 11 shown characters, not the 15 of the source: 11 * 4 = 44.
    EXPECT_EQ(t->generateMesh().vertexCount(), 44);
    // The link's characters are 6..9: vertices 24..39.
    EXPECT_EQ(t->characters()[6].codepoint, U'l');
}

}  // namespace
}  // namespace enginetest
