#pragma once
// The engine's primitive objects, made from code.
#include "engine/core/SceneObject.h"

namespace engine {

// A plane: a new root object "Plane" of the active scene at the world origin, unturned and
// unscaled, drawing the built-in 10 × 10 plane mesh (Mesh::plane(): the XZ plane, facing +y)
// in the renderer's plain white, with a flat BoxCollider around it (10 × 0 × 10), so that
// pointer rays hit it.
SceneObject* createPrimitivePlane();

}  // namespace engine
