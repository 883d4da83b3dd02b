#pragma once
// Draws a mesh with the scene object's transform, one material a submesh (Renderer).
#include <memory>

#include "engine/render/Renderer.h"

namespace engine {

class MeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> mesh;

    std::shared_ptr<Mesh> drawnMesh() const override { return mesh; }
    // The mesh's bounds in world space.
    Bounds bounds() const override;
};

}  // namespace engine
