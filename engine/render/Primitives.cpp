/*
 * Builds a ready-made scene object: first a mesh renderer, then a collider sized from that
 * renderer's own mesh, so what is seen and what is hit agree.
 */
#include "engine/render/Primitives.h"

#include "engine/assets/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/BoxCollider.h"

namespace engine {

SceneObject* createPrimitivePlane() {
    SceneObject* plane = SceneObject::create("Plane");
    auto* renderer = plane->addComponent<MeshRenderer>();
    renderer->mesh = Mesh::plane();
    auto* collider = plane->addComponent<BoxCollider>();
    const Bounds bounds = renderer->mesh->bounds();
    collider->center = bounds.center();
    collider->size = bounds.size();
    return plane;
}

}  // namespace engine
