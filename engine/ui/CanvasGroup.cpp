/*
 * Answers what the fade groups above an object add up to, by walking from the object to the root.
 * The three queries share walkGroups and differ only in their callback: alpha visits each counting
 * group, while the flag queries stop at the first false.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// Calls f(group) for each counting group from `object` up; f returns false to stop.
template <class F>
void walkGroups(const SceneObject& object, F&& f) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->sceneObject().getComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            if (!f(*g)) return;
            // Only noted here, so other groups on the same object still count before the walk
            // ends.
            if (g->ignoreParentGroups) stop = true;
        }
        if (stop) return;
    }
}
}  // namespace

CanvasGroup::CanvasGroup() = default;

float CanvasGroup::effectiveAlpha(const SceneObject& object) {
    float a = 1.0f;
    walkGroups(object, [&](const CanvasGroup& g) {
        // Written so that NaN fails the comparison and gives 0; two nested groups at 0.5 give
        // 0.25.
        a *= (g.alpha > 0.0f) ? std::min(g.alpha, 1.0f) : 0.0f;
        return true;
    });
    return a;
}

bool CanvasGroup::allowsInteraction(const SceneObject& object) {
    bool ok = true;
    walkGroups(object, [&](const CanvasGroup& g) {
        ok = g.interactable;
        return ok;
    });
    return ok;
}

bool CanvasGroup::allowsRaycasts(const SceneObject& object) {
    bool ok = true;
    walkGroups(object, [&](const CanvasGroup& g) {
        ok = g.blocksRaycasts;
        return ok;
    });
    return ok;
}

}  // namespace engine
