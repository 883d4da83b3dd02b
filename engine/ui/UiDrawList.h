#pragma once
// What the UI draws this frame, resolved for the renderer.
//
// collectDrawList() fits every root canvas to the screen and lists every visible graphic
// in draw order: root canvases by ascending sortingOrder (ties in hierarchy order), and
// within a canvas depth first, a parent before its children, later siblings later. Each
// item is drawn over the ones before it. A graphic is visible when it is enabled on an
// active object, its final alpha is above 0 and it has geometry.
//
// An item's mesh is in screen pixels (origin bottom-left) with final vertex colours: the
// graphic's vertex colours times its tint and its fade groups' alpha. Textured items name
// their texture (and sprite for images); the mesh's uv address it (0, 0 bottom-left).
// Text items name their font instead and list one glyph per character quad: the code point
// and the pixel size to rasterise it at (the font size times the canvas scale); a text
// without a usable font has no font and is drawn with fixed-advance boxes. clipRect, when
// set, is the screen rectangle outside of which nothing of the item shows (its masks).
#include <memory>
#include <optional>
#include <vector>

#include "engine/assets/FontAsset.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Color.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiMesh.h"

namespace engine {

class Graphic;
class Canvas;

struct UiGlyph {
    char32_t codepoint = 0;
    float pixelSize = 0.0f;
    int firstVertex = 0;  // the quad's four vertices start here (bottom-left, top-left, top-right, bottom-right)
};

struct UiDrawItem {
    Ref<Graphic> graphic;
    Ref<Canvas> canvas;  // the root canvas
    int sortingOrder = 0;
    UiMesh mesh;
    Color color;  // colour times tint, alpha times the fade groups' alpha
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<const FontAsset> font;
    std::vector<UiGlyph> glyphs;
    std::optional<Rect> clipRect;
};

struct UiDrawList {
    std::vector<UiDrawItem> items;
};

UiDrawList collectDrawList();

}  // namespace engine
