/*
 * Gives canvas elements their default shape, geometry building and pointer test. generateMesh()
 * runs populateMesh() and then the modifiers on one shared mesh, so each step sees the result of
 * those before it. raycast() is separate and works from the layout rectangle, not from the
 * generated mesh.
 */
#include "engine/ui/Graphic.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/UiGeometry.h"

namespace engine {

Graphic::Graphic() = default;

Rect Graphic::rect() const {
    if (const RectTransform* r = rectTransform()) return r->rect();
    return {};
}

Canvas* Graphic::canvas() const { return Canvas::of(sceneObject()); }

Canvas* Graphic::rootCanvas() const {
    Canvas* c = canvas();
    return c ? c->rootCanvas() : nullptr;
}

void Graphic::populateMesh(UiMesh& mesh) {
    const Rect r = rect();
    // Only color goes into the vertices; tint is left to the draw list.
    const glm::u8vec4 c = toColor32(color);
    mesh.addQuad({{r.x, r.y, 0}, c, {0, 0}}, {{r.x, r.y + r.height, 0}, c, {0, 1}},
                 {{r.x + r.width, r.y + r.height, 0}, c, {1, 1}}, {{r.x + r.width, r.y, 0}, c, {1, 0}});
}

UiMesh Graphic::generateMesh() {
    UiMesh mesh;
    // Cleared before building, so a modifier that marks the geometry dirty again is not lost.
    verticesDirty_ = false;
    try {
        populateMesh(mesh);
        for (const auto& c : sceneObject().components()) {
            if (!c->alive() || !c->enabled()) continue;
            if (auto* m = dynamic_cast<MeshModifier*>(c.get())) m->modifyMesh(mesh);
        }
        if (meshModifier) meshModifier(mesh);
    } catch (const std::exception& e) {
        Log::Error("UI geometry of {0} failed: {1}", name(), e.what());
        // Drops what was built before the exception, so no partial shape is returned.
        mesh.clear();
    }
    return mesh;
}

bool Graphic::raycast(glm::vec2 screenPoint) const {
    if (!raycastTarget || !isActiveAndEnabled()) return false;
    const RectTransform* r = rectTransform();
    if (!r) return false;
    if (!CanvasGroup::allowsRaycasts(sceneObject())) return false;
    if (auto clip = RectMask::clipRectOf(sceneObject()); clip && !clip->contains(screenPoint)) return false;
    // No local point means no hit.
    auto local = UiGeometry::screenToLocalNoFit(*r, screenPoint);
    return local && r->rect().contains(*local);
}

}  // namespace engine
