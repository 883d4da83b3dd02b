/*
 * Moves the mesh's own box into world space, or gives a default box.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/Transform.h"

namespace engine {

Bounds MeshRenderer::bounds() const {
    if (!mesh) return {};
    return transformBounds(mesh->bounds(), transform().localToWorldMatrix());
}

}  // namespace engine
