/*
 * Turns a string with optional markup into positioned characters and lines, and cuts or strips
 * such strings by their shown characters. One parser feeds it all: it removes the tags it accepts
 * and yields one item for each shown character, with its source bytes, size and colour. Layout
 * then runs in a fixed order: items are measured, split into lines, each line's height and width
 * are taken, and only then are cells and quads placed, since alignment needs the total height
 * first. Revealing a prefix walks the tags again under the same acceptance rules, so a change to
 * those rules must be made in both places.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/ui/FontFace.h"

namespace engine {

namespace {

// One shown character: source and length are its byte offset and byte count in the original
// string, tags included, so a layout position can be traced back to the text.
struct Item {
    char32_t cp;
    int source;
    int length;
    float size;
    Color color;
    float advance = 0, ascent = 0, descent = 0, gap = 0;  // pixels; descent positive downwards
};

// These characters get no ink quad, never start a wrap themselves, allow a line to break after
// them, and don't count towards a line's width when they end it.
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == '\r' || c == '\n'; }
// A line may break before or after these without a space, and with no font they advance a full
// size instead of half. 0x3000 is in this range and is a space as well.
bool isCjk(char32_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
                                (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF); }

// Removes one pair of equal quotes. A lone quote or a mismatched pair is left in place, so the
// value then fails to parse and its tag stays visible.
std::string_view trimQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

enum class TagKind { None, Color, Size, Style, CloseColor, CloseSize, CloseStyle };

struct Tag {
    TagKind kind = TagKind::None;
    Color color;
    float size = 0;
    char style = 0;
    std::size_t length = 0;
};

// A tag starting at text[at] == '<', or kind None.
Tag parseTag(std::string_view text, std::size_t at) {
    Tag tag;
    const std::size_t close = text.find('>', at + 1);
    // Bounds a tag to 65 bytes, brackets included; a '<' with no '>' within that reach is ordinary
    // text.
    if (close == std::string_view::npos || close - at > 64) return tag;
    std::string_view body = text.substr(at + 1, close - at - 1);
    // In "1<2<b>" the first '<' would otherwise reach the '>' of the real tag. Refusing it here
    // shows "<2" as text and lets <b> be read on its own.
    if (body.find('<') != std::string_view::npos) return tag;
    tag.length = close - at + 1;
    if (body == "/color") tag.kind = TagKind::CloseColor;
    else if (body == "/size") tag.kind = TagKind::CloseSize;
    else if (body == "b" || body == "i") {
        tag.kind = TagKind::Style;
        tag.style = body[0];
    } else if (body == "/b" || body == "/i") {
        tag.kind = TagKind::CloseStyle;
        tag.style = body[1];
    } else if (body.starts_with("color=")) {
        // A colour that doesn't parse leaves the kind None, so the tag is shown as typed. A size
        // outside (0, 10000] behaves the same way below.
        if (auto c = TextGenerator::parseColor(trimQuotes(body.substr(6)))) {
            tag.kind = TagKind::Color;
            tag.color = *c;
        }
    } else if (body.starts_with("size=")) {
        std::string_view v = trimQuotes(body.substr(5));
        if (const auto n = parseNumber<float>(v); n && *n > 0 && *n <= 10000) {
            tag.kind = TagKind::Size;
            tag.size = *n;
        }
    }
    return tag;
}

// The characters of the text, with tags applied and removed.
std::vector<Item> parse(std::string_view text, const TextSettings& s, std::string* shown) {
    std::vector<Item> items;
    // Colours, sizes and styles are kept on separate stacks, so tags of different kinds may
    // overlap: "<b><color=red>x</b></color>" closes both. Bold and italic share one stack and must
    // nest: in "<b><i>x</b>" the </b> is shown as text.
    std::vector<Color> colors;
    std::vector<float> sizes;
    std::vector<char> styles;
    std::size_t i = 0;
    while (i < text.size()) {
        if (s.richText && text[i] == '<') {
            Tag t = parseTag(text, i);
            bool consumed = true;
            switch (t.kind) {
                case TagKind::Color: colors.push_back(t.color); break;
                case TagKind::Size: sizes.push_back(t.size); break;
                case TagKind::Style: styles.push_back(t.style); break;
                case TagKind::CloseColor:
                    if (colors.empty()) consumed = false;
                    else colors.pop_back();
                    break;
                case TagKind::CloseSize:
                    if (sizes.empty()) consumed = false;
                    else sizes.pop_back();
                    break;
                case TagKind::CloseStyle:
                    if (styles.empty() || styles.back() != t.style) consumed = false;
                    else styles.pop_back();
                    break;
                case TagKind::None: consumed = false; break;
            }
            // A refused tag falls through and only its '<' becomes a character; the scan goes on
            // at the next byte, so the rest of it appears as text too.
            if (consumed) {
                i += t.length;
                continue;
            }
        }
        int len = 1;
        char32_t cp = TextGenerator::decodeUtf8(text, i, len);
        Color c = s.color;
        // The tag replaces the colour but multiplies the alpha, so fading the whole text also
        // fades its tagged parts: a tag alpha of 0.5 in a text at 0.5 gives 0.25.
        if (!colors.empty()) c = {colors.back().r, colors.back().g, colors.back().b, colors.back().a * s.color.a};
        items.push_back({cp, static_cast<int>(i), len, sizes.empty() ? s.fontSize : sizes.back(), c});
        if (shown) shown->append(text.substr(i, static_cast<std::size_t>(len)));
        i += static_cast<std::size_t>(len);
    }
    return items;
}

// Scales the font's per-size metrics to the item's own size, flipping the sign of the descent.
// Without a font the line is 0.8 + 0.2 = 1 size high with no gap, and characters advance by fixed
// fractions of the size.
void measure(Item& it, const TextSettings& s) {
    const float size = it.size;
    if (s.face) {
        it.ascent = s.face->ascent() * size;
        it.descent = -s.face->descent() * size;
        it.gap = s.face->lineGap() * size;
    } else {
        it.ascent = 0.8f * size;
        it.descent = 0.2f * size;
    }
    if (it.cp == '\n' || it.cp == '\r') {
        it.advance = 0;
    } else if (it.cp == '\t') {
        // A tab is a fixed advance of four spaces, not a jump to a tab stop.
        it.advance = 4 * (s.face ? s.face->glyph(' ').advance * size : 0.5f * size);
    } else if (s.face) {
        it.advance = s.face->glyph(it.cp).advance * size;
    } else {
        it.advance = (isCjk(it.cp) ? 1.0f : 0.5f) * size;
    }
}

}  // namespace

// The caller must pass an offset inside the text. Malformed input gives 0xFFFD with length 1, so a
// scan moves on by one byte and a '<' after a broken sequence is not swallowed.
char32_t TextGenerator::decodeUtf8(std::string_view text, std::size_t at, int& length) {
    length = 1;
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) return b0;
    int n = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    if (at + static_cast<std::size_t>(n) > text.size()) return 0xFFFD;
    for (int k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by sequence length, the smallest code point that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and is refused as overlong; surrogates and values above 0x10FFFF
    // are refused too.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = n;
    return cp;
}

// Accepts #RRGGBB, #RRGGBBAA or one of the names below, which must match exactly, case included.
std::optional<Color> TextGenerator::parseColor(std::string_view v) {
    if (!v.empty() && v[0] == '#') {
        if (v.size() != 7 && v.size() != 9) return std::nullopt;
        float ch[4] = {1, 1, 1, 1};
        // k steps over digit pairs, with the '#' at index 0: "#FF8000" gives 1, 128/255 and 0, and
        // alpha keeps its 1.
        for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
            int hi = hexDigit(v[k + 1]), lo = hexDigit(v[k + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            ch[k / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color{ch[0], ch[1], ch[2], ch[3]};
    }
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named kNames[] = {
        {"red", {1, 0, 0}},          {"green", {0, 0.5f, 0}},        {"blue", {0, 0, 1}},
        {"white", {1, 1, 1}},        {"black", {0, 0, 0}},           {"yellow", {1, 1, 0}},
        {"cyan", {0, 1, 1}},         {"magenta", {1, 0, 1}},         {"grey", {0.5f, 0.5f, 0.5f}},
        {"gray", {0.5f, 0.5f, 0.5f}}, {"orange", {1, 0.647f, 0}},     {"purple", {0.5f, 0, 0.5f}},
        {"brown", {0.647f, 0.165f, 0.165f}}, {"lime", {0, 1, 0}},    {"navy", {0, 0, 0.5f}},
        {"clear", {0, 0, 0, 0}},
    };
    for (const auto& n : kNames) {
        if (n.name == v) return n.color;
    }
    return std::nullopt;
}

std::string TextGenerator::stripTags(std::string_view text) {
    TextSettings s;
    std::string shown;
    parse(text, s, &shown);
    return shown;
}

std::size_t TextGenerator::shownLength(std::string_view text) { return parse(text, TextSettings{}, nullptr).size(); }

// Returns the source up to the count-th shown character, plus closing tags for whatever is still
// open there, so the prefix stays well formed: "<b>abc</b>" with count 2 gives "<b>ab</b>".
std::string TextGenerator::revealPrefix(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    const std::vector<Item> items = parse(text, TextSettings{}, nullptr);
    if (count >= items.size()) return std::string(text);
    const Item& last = items[count - 1];
    const std::size_t end = static_cast<std::size_t>(last.source) + static_cast<std::size_t>(last.length);
    std::string out(text.substr(0, end));
    // The tags open at the cut, innermost last, as the generator reads them.
    std::vector<std::string> open;
    // Repeats the parser's decisions up to the cut. A closing tag with nothing to close was shown
    // as text, so it must not remove an entry here.
    for (std::size_t i = 0; i < end;) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const Tag t = parseTag(text, i);
        auto closeLast = [&](std::string_view closing) {
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (*it != closing) continue;
                // The base of a reverse iterator points one element past the one it names, hence
                // the step before converting.
                open.erase(std::next(it).base());
                return true;
            }
            return false;
        };
        bool consumed = true;
        switch (t.kind) {
            case TagKind::Color: open.push_back("</color>"); break;
            case TagKind::Size: open.push_back("</size>"); break;
            case TagKind::Style: open.push_back(t.style == 'b' ? "</b>" : "</i>"); break;
            case TagKind::CloseColor: consumed = closeLast("</color>"); break;
            case TagKind::CloseSize: consumed = closeLast("</size>"); break;
            case TagKind::CloseStyle: {
                // Styles close only in the order they opened, like the generator's.
                auto style = std::find_if(open.rbegin(), open.rend(), [](const std::string& c) { return c == "</b>" || c == "</i>"; });
                consumed = style != open.rend() && *style == (t.style == 'b' ? "</b>" : "</i>");
                if (consumed) open.erase(std::next(style).base());
                break;
            }
            case TagKind::None: consumed = false; break;
        }
        i += consumed ? t.length : 1;
    }
    // Closes the innermost tag first, as styles close only in reverse order.
    for (auto it = open.rbegin(); it != open.rend(); ++it) out += *it;
    return out;
}

TextLayout TextGenerator::generate(std::string_view text, const TextSettings& s) {
    TextLayout out;
    std::vector<Item> items = parse(text, s, &out.displayText);
    for (auto& it : items) measure(it, s);
    // Empty text, or text made only of tags, has no lines. Everything below relies on at least one
    // item.
    if (items.empty()) return out;

    // Line breaking: each line is a range [start, end) of items.
    struct Range {
        std::size_t start, end;
    };
    std::vector<Range> ranges;
    const float width = s.rect.width;
    const bool wrap = s.wrap && width > 0;
    std::size_t lineStart = 0;
    std::size_t lastBreak = 0;  // a line may start here (0: none in this line)
    float pen = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.cp == '\n') {
            // The '\n' belongs to the line it ends, so ranges cover the items without gaps and a
            // blank line still has an item to take its height from.
            ranges.push_back({lineStart, i + 1});
            lineStart = i + 1;
            lastBreak = 0;
            pen = 0;
            continue;
        }
        if (isCjk(it.cp) && i > lineStart) lastBreak = i;
        // Requiring i > lineStart puts at least one character on each line, even in a rectangle
        // narrower than that character. The small tolerance keeps rounding in the summed advances
        // from wrapping a line that just fits.
        if (wrap && !isSpace(it.cp) && i > lineStart && pen + it.advance > width + 1e-3f) {
            // Breaks at the last opportunity, or in mid-word when the line has none. With no font,
            // size 10 and width 30, "ab cdefg" overflows at 'f' (30 + 5); the break after the
            // space moves "cde" down, and pen restarts at 15.
            const std::size_t next = lastBreak > lineStart ? lastBreak : i;
            ranges.push_back({lineStart, next});
            lineStart = next;
            lastBreak = 0;
            pen = 0;
            for (std::size_t k = next; k < i; ++k) {
                pen += items[k].advance;
                if (isCjk(items[k].cp) && k > next) lastBreak = k;
                if (isSpace(items[k].cp) || isCjk(items[k].cp)) lastBreak = k + 1;
            }
            if (isCjk(it.cp) && i > lineStart) lastBreak = i;
        }
        pen += it.advance;
        if (isSpace(it.cp) || isCjk(it.cp)) lastBreak = i + 1;
    }
    ranges.push_back({lineStart, items.size()});

    // Line metrics and the block's height.
    struct Metrics {
        float ascent, descent, gap, width;
    };
    std::vector<Metrics> metrics;
    float total = 0;
    for (const Range& r : ranges) {
        Metrics m{0, 0, 0, 0};
        // Happens when the text ends in '\n': the empty last line takes its height from the size
        // of the character before it.
        if (r.start == r.end) {
            Item probe{'\n', 0, 0, r.start > 0 ? items[r.start - 1].size : s.fontSize, s.color};
            measure(probe, s);
            m = {probe.ascent, probe.descent, probe.gap, 0};
        }
        float w = 0;
        for (std::size_t k = r.start; k < r.end; ++k) {
            m.ascent = std::max(m.ascent, items[k].ascent);
            m.descent = std::max(m.descent, items[k].descent);
            m.gap = std::max(m.gap, items[k].gap);
            w += items[k].advance;
            // Width is recorded only at visible characters, so trailing spaces don't shift centred
            // or right-aligned lines.
            if (!isSpace(items[k].cp)) m.width = w;
        }
        metrics.push_back(m);
        total += (m.ascent + m.descent + m.gap) * s.lineSpacing;
    }

    const Rect& rc = s.rect;
    float top = rc.y + rc.height;
    const float v = verticalFractionFromTop(s.alignment);
    // y grows upwards. With a height of 100 and a total of 40, middle alignment starts 30 below
    // the top edge; text taller than the rectangle gives a negative difference and starts above
    // it, unless aligned to the top.
    top -= (rc.height - total) * v;
    const float h = horizontalFraction(s.alignment);

    out.characters.reserve(items.size());
    float y = top;
    for (std::size_t li = 0; li < ranges.size(); ++li) {
        const Range& r = ranges[li];
        const Metrics& m = metrics[li];
        TextLine line;
        line.firstCharacter = static_cast<int>(out.characters.size());
        line.characterCount = static_cast<int>(r.end - r.start);
        line.top = y;
        line.baseline = y - m.ascent;
        // Spacing scales the step to the next line but not the ascent above the baseline, so extra
        // space falls below the line.
        line.height = (m.ascent + m.descent + m.gap) * s.lineSpacing;
        line.width = m.width;
        float x = rc.x + (rc.width - m.width) * h;
        for (std::size_t k = r.start; k < r.end; ++k) {
            const Item& it = items[k];
            TextCharacter c;
            c.sourceIndex = it.source;
            c.sourceLength = it.length;
            c.codepoint = it.cp;
            c.line = static_cast<int>(li);
            c.fontSize = it.size;
            c.color = it.color;
            c.cell = {x, line.baseline - it.descent, it.advance, it.ascent + it.descent};
            // Spaces and glyphs without a box keep this empty quad, so each item still yields one
            // character and indices match across the layout.
            c.quad = {x, line.baseline, 0, 0};
            if (!isSpace(it.cp)) {
                if (s.face) {
                    const FontFace::Glyph& g = s.face->glyph(it.cp);
                    if (g.hasBox) c.quad = {x + g.x0 * it.size, line.baseline + g.y0 * it.size, (g.x1 - g.x0) * it.size,
                                            (g.y1 - g.y0) * it.size};
                } else {
                    // With no glyph to measure, a plain box stands on the baseline: at size 20 and
                    // advance 10 it is inset by 1, 8 wide and 14 high.
                    c.quad = {x + 0.05f * it.size, line.baseline, std::max(0.0f, it.advance - 0.1f * it.size), 0.7f * it.size};
                }
            }
            out.characters.push_back(c);
            x += it.advance;
        }
        out.width = std::max(out.width, m.width);
        out.lines.push_back(line);
        y -= line.height;
    }
    out.height = total;
    return out;
}

}  // namespace engine
