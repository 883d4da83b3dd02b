#pragma once
// A UI text: the string it shows, its font, size, colour and alignment in its layout
// rectangle, with optional rich text tags (see TextGenerator).
//
// The font is `font` when set and usable, else the default UI font (FontFace::defaultFace:
// the "uiFont" deployment setting, else the system's WenQuanYi Micro Hei). When no font can
// be used, an error is logged once and texts are laid out with a fixed advance.
//
// The geometry has four vertices a character of the shown text (see TextGenerator), each
// quad with uv 0..1 over the glyph's ink box; the renderer rasterises the character into
// it. characters() tells, for each character, its source index and quad, so code can map a
// point to a character.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/FontAsset.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextAnchor.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

class FontFace;

class Text : public Graphic {
public:
    enum class HorizontalWrapMode { Wrap, Overflow };

    Text();

    std::string text;
    int fontSize = 14;
    std::shared_ptr<FontAsset> font;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1.0f;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;

    // The layout for the current values (recomputed when any of them changed).
    const TextLayout& layout();
    const std::vector<TextCharacter>& characters() { return layout().characters; }
    const std::vector<TextLine>& lines() { return layout().lines; }
    // The text as shown: without its tags (of textToLayOut()).
    const std::string& displayText() { return layout().displayText; }
    // The size the text needs: its widest line without wrapping, and its height when
    // wrapped at the rectangle's width.
    float preferredWidth();
    float preferredHeight();

    // The font the layout uses; nullptr: the fixed advance.
    const FontFace* fontFace();

    // The index (in characters()) of the character whose cell holds a point in local space;
    // -1 for none.
    int characterAt(glm::vec2 local);

protected:
    void populateMesh(UiMesh& mesh) override;
    // The string that is laid out: `text` here. A subclass that shows something derived
    // from its text (its own markup removed) returns that; the layout follows it.
    virtual std::string textToLayOut() const { return text; }
    // The layout settings of the current values (font, size, colour, alignment, rectangle).
    TextSettings layoutSettings();

    std::shared_ptr<FontFace> face_;
    const FontAsset* faceOf_ = nullptr;
    bool faceResolved_ = false;

    struct Key {
        std::string text;
        TextSettings settings;
        bool operator==(const Key& o) const;
    };
    std::optional<Key> key_;
    TextLayout layout_;
};

}  // namespace engine
