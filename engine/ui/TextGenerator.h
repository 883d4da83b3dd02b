#pragma once
// Lays a text out: rich text tags, font advances, wrapping to a width, line breaks and
// alignment in a rectangle.
//
// Rich text tags (when enabled): <color=#RRGGBB>, <color=#RRGGBBAA>, <color=name> (red,
// green, blue, white, black, yellow, cyan, magenta, grey, gray, orange, purple, brown,
// lime, navy, clear) ... </color>; <size=N> ... </size> (N pixels, positive); <b>, <i>
// and their closing tags are accepted and shown plainly. Tags produce no characters and
// may be nested. A tag that does not parse, or a closing tag without its opening tag, is
// shown as written. A span's colour keeps its own red, green and blue; its alpha is
// multiplied by the text colour's alpha.
//
// Every character of the shown text (white space and line breaks included) gets one entry
// in characters() and four vertices, in text order: character i owns vertices 4i..4i+3.
// Line breaks and white space have empty quads at the pen position.
//
// Wrapping breaks lines after white space and before or after CJK characters; a word
// longer than the width is broken between characters. White space at the end of a line
// hangs past the width. A width of 0 or less does not wrap.
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/TextAnchor.h"

namespace engine {

class FontFace;

struct TextSettings {
    const FontFace* face = nullptr;  // nullptr: a fixed advance (half the size; CJK the whole size)
    float fontSize = 14.0f;
    Color color = Color::black();
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1.0f;
    bool wrap = true;
    Rect rect;  // the local rectangle to lay out in
};

struct TextCharacter {
    int sourceIndex = 0;   // byte offset of the character in the source text
    int sourceLength = 0;  // its UTF-8 bytes
    char32_t codepoint = 0;
    Rect quad;  // the glyph's ink box in local space (empty for white space)
    Rect cell;  // the pen's advance by the font's ascent to descent at this character
    int line = 0;
    float fontSize = 0.0f;
    Color color;
};

struct TextLine {
    int firstCharacter = 0;
    int characterCount = 0;
    float baseline = 0.0f;
    float top = 0.0f;     // upper edge of the line (local y)
    float height = 0.0f;  // ascent + descent + line gap, times the line spacing
    float width = 0.0f;   // without hanging white space
};

struct TextLayout {
    std::string displayText;  // the source without tags
    std::vector<TextCharacter> characters;
    std::vector<TextLine> lines;
    float width = 0.0f;   // the widest line
    float height = 0.0f;  // all lines
};

class TextGenerator {
public:
    static TextLayout generate(std::string_view text, const TextSettings& settings);
    // The shown text: the source without its rich text tags.
    static std::string stripTags(std::string_view text);
    // How many characters (code points) the text shows, its tags left out.
    static std::size_t shownLength(std::string_view text);
    // The source up to (and with) its first `count` shown characters: every tag before the
    // last of them kept, tags after it left out, and the tags still open there closed in
    // order ("<color=red>ab</color>" at 1 is "<color=red>a</color>"). Nothing for 0; the
    // whole source from shownLength() on.
    static std::string revealPrefix(std::string_view text, std::size_t count);
    // "#RRGGBB", "#RRGGBBAA" or a colour name; nothing for anything else.
    static std::optional<Color> parseColor(std::string_view value);
    // One UTF-8 character at `at`: its code point and byte length (U+FFFD and 1 for a byte
    // that does not start a valid character).
    static char32_t decodeUtf8(std::string_view text, std::size_t at, int& length);
};

}  // namespace engine
