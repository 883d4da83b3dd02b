#pragma once
// Draws a skinned mesh: each vertex follows up to four bones by its weights, skinned on the
// graphics device (at most kMaxBones bones). Bone i moves a vertex by bones[i]'s world matrix
// times the mesh's bind pose i; the renderer's own transform plays no part. A bone that is
// gone (or missing from the list) counts as the renderer's own transform.
#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"

namespace engine {

class SkinnedMeshRenderer : public Renderer {
public:
    static constexpr int kMaxBones = 64;

    std::shared_ptr<Mesh> sharedMesh;
    std::vector<Ref<Transform>> bones;
    Ref<Transform> rootBone;

    std::shared_ptr<Mesh> drawnMesh() const override { return sharedMesh; }
    // Around each bone's vertices as that bone carries them (its part of the mesh's bind-pose
    // box): follows the pose, a little generously where vertices follow several bones.
    Bounds bounds() const override;

    // The world matrix of each bone times its bind pose, one for each bind pose of the mesh.
    std::vector<glm::mat4> skinMatrices() const;

private:
    // Per bone, the box of the vertices it moves (mesh space), for the mesh and revision named.
    mutable std::vector<Bounds> boneBounds_;
    mutable std::vector<bool> boneUsed_;
    mutable const Mesh* boundsMesh_ = nullptr;
    mutable std::uint64_t boundsRevision_ = 0;
};

}  // namespace engine
