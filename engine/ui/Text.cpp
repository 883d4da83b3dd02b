/*
 * Lays out a string with a font face, caches the result and turns its characters into quads.
 * layout() builds a key from the current text and settings and generates again only when it
 * differs from the stored key, so changed fields need no explicit invalidation. preferredHeight
 * and populateMesh read that cached layout.
 */
#include "engine/ui/Text.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/ui/FontFace.h"

namespace engine {

Text::Text() { color = Color::black(); }

// Covers each setting layoutSettings fills in. One added there but not here would leave a stale
// layout when it changes.
bool Text::Key::operator==(const Key& o) const {
    const TextSettings& a = settings;
    const TextSettings& b = o.settings;
    return text == o.text && a.face == b.face && a.fontSize == b.fontSize && a.color == b.color &&
           a.alignment == b.alignment && a.richText == b.richText && a.lineSpacing == b.lineSpacing && a.wrap == b.wrap &&
           a.rect == b.rect;
}

const FontFace* Text::fontFace() {
    // The outcome is remembered even when the font fails, so the error is logged once until the
    // font changes, not at each layout.
    if (!faceResolved_ || faceOf_ != font.get()) {
        faceResolved_ = true;
        faceOf_ = font.get();
        face_.reset();
        if (font) {
            auto face = FontFace::create(font);
            if (face) face_ = *face;
            else Log::Error("Font {0} of text {1} cannot be used ({2}); the default UI font is used", font->name(), name(),
                            face.error().text());
        }
        if (!face_) face_ = FontFace::defaultFace();
    }
    return face_.get();
}

TextSettings Text::layoutSettings() {
    TextSettings s;
    s.face = fontFace();
    s.fontSize = fontSize > 0 ? static_cast<float>(fontSize) : 0.0f;
    s.color = color;
    s.alignment = alignment;
    s.richText = richText;
    s.lineSpacing = std::isfinite(lineSpacing) ? lineSpacing : 1.0f;
    s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    s.rect = rect();
    return s;
}

const TextLayout& Text::layout() {
    Key k{textToLayOut(), layoutSettings()};
    if (!key_ || !(*key_ == k)) {
        layout_ = TextGenerator::generate(k.text, k.settings);
        key_ = std::move(k);
    }
    return layout_;
}

float Text::preferredWidth() {
    TextSettings s = layoutSettings();
    // Measures unwrapped lines, so it generates a separate layout on each call and leaves the
    // cached one alone.
    s.wrap = false;
    return TextGenerator::generate(textToLayOut(), s).width;
}

float Text::preferredHeight() { return layout().height; }

int Text::characterAt(glm::vec2 local) {
    const auto& chars = characters();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Characters without width are skipped and can't be hit.
        if (chars[i].cell.width > 0 && chars[i].cell.contains(local)) return static_cast<int>(i);
    }
    return -1;
}

void Text::populateMesh(UiMesh& mesh) {
    const TextLayout& l = layout();
    // Each character becomes one quad: four vertices and six indices.
    mesh.vertices.reserve(l.characters.size() * 4);
    mesh.indices.reserve(l.characters.size() * 6);
    for (const TextCharacter& c : l.characters) {
        const glm::u8vec4 col = toColor32(c.color);
        const Rect& q = c.quad;
        mesh.addQuad({{q.x, q.y, 0}, col, {0, 0}}, {{q.x, q.y + q.height, 0}, col, {0, 1}},
                     {{q.x + q.width, q.y + q.height, 0}, col, {1, 1}}, {{q.x + q.width, q.y, 0}, col, {1, 0}});
    }
}

}  // namespace engine
