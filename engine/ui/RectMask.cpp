/*
 * Walks from an object up to the root and intersects the screen rectangles of the objects that
 * carry an enabled mask.
 */
#include "engine/ui/RectMask.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/UiGeometry.h"

namespace engine {

RectMask::RectMask() = default;

std::optional<Rect> RectMask::clipRectOf(const SceneObject& object) {
    std::optional<Rect> clip;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        const RectTransform* r = t->asRect();
        if (!r) continue;
        bool masked = false;
        for (RectMask* m : t->sceneObject().getComponents<RectMask>()) masked = masked || m->isActiveAndEnabled();
        if (!masked) continue;
        Rect s = UiGeometry::screenRect(*r);
        if (!clip) {
            clip = s;
            continue;
        }
        float x0 = std::max(clip->x, s.x), y0 = std::max(clip->y, s.y);
        float x1 = std::min(clip->x + clip->width, s.x + s.width), y1 = std::min(clip->y + clip->height, s.y + s.height);
        // Disjoint masks give a negative extent, clamped to zero so the result stays an empty
        // clip, distinct from no clip: x0 = 50 and x1 = 30 give width 0.
        clip = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    return clip;
}

}  // namespace engine
