/*
 * Finds a tracker's session by climbing the transform parents from its own object, so the nearest
 * session wins.
 */
#include "engine/ar/ArTracker.h"

#include "engine/ar/ArSession.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine::ar {

ArSession* ArTracker::session() const {
    for (const Transform* t = &transform(); t; t = t->parent()) {
        if (auto* s = t->sceneObject().getComponent<ArSession>()) return s;
    }
    return nullptr;
}

}  // namespace engine::ar
