/*
 * Builds the frame's list of UI items by walking the root canvases and their graphics in draw
 * order. Canvases are updated first, because the matrices and scales read afterwards depend on
 * that fit. Graphics that would be invisible are dropped before their mesh is built; the rest get
 * screen positions, final colours, and their texture, sprite or glyphs.
 */
#include "engine/ui/UiDrawList.h"

#include <glm/mat4x4.hpp>

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
Color multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

UiDrawList collectDrawList() {
    UiDrawList list;
    Canvas::updateAll();
    for (Canvas* canvas : Canvas::rootCanvasesInDrawOrder()) {
        for (Graphic* g : canvas->graphicsInDrawOrder()) {
            const float groupAlpha = CanvasGroup::effectiveAlpha(g->sceneObject());
            Color tint = g->tint;
            tint.a *= groupAlpha;
            UiDrawItem item;
            item.color = multiply(g->color, tint);
            // Written as negated comparisons so that a NaN alpha is skipped too. The tint is
            // tested on its own because two negative alphas would multiply to a positive one.
            if (!(item.color.a > 0.0f) || !(tint.a > 0.0f)) continue;
            item.mesh = g->generateMesh();
            if (item.mesh.empty()) continue;
            const glm::mat4 toScreen = g->transform().localToWorldMatrix();
            for (UiVertex& v : item.mesh.vertices) {
                v.position = glm::vec3(toScreen * glm::vec4(v.position, 1.0f));
                // Only the tint, which already holds the group alpha, is applied to the vertices;
                // item.color is not used here.
                v.color = toColor32(multiply(fromColor32(v.color), tint));
            }
            item.graphic = Ref<Graphic>(g);
            item.canvas = Ref<Canvas>(canvas);
            item.sortingOrder = canvas->sortingOrder;
            item.texture = g->mainTexture();
            if (auto* image = dynamic_cast<Image*>(g)) item.sprite = image->sprite;
            if (auto* text = dynamic_cast<Text*>(g)) {
                if (const FontFace* face = text->fontFace()) item.font = face->asset();
                // World units below a canvas are screen pixels.
                const float pixels = std::abs(g->transform().lossyScale().x);
                const auto& chars = text->characters();
                // Capped by the quads present, so firstVertex stays within the mesh.
                const int n = std::min(static_cast<int>(chars.size()), item.mesh.vertexCount() / 4);
                item.glyphs.reserve(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    // The character's own size is used, so size tags count: size 14 at scale 2
                    // gives 28 pixels. The third glyph starts at vertex 8.
                    item.glyphs.push_back({chars[static_cast<std::size_t>(i)].codepoint,
                                           chars[static_cast<std::size_t>(i)].fontSize * pixels, i * 4});
                }
            }
            item.clipRect = RectMask::clipRectOf(g->sceneObject());
            list.items.push_back(std::move(item));
        }
    }
    return list;
}

}  // namespace engine
