/*
 * Computes the matrices that carry mesh vertices into the world with their bones, and a world box
 * that follows the pose. bounds() takes one matrix per bind pose from skinMatrices() and applies
 * each to a mesh-space box of that bone's vertices. Those boxes are cached in mutable members, so
 * this const call writes to the object.
 */
#include "engine/render/SkinnedMeshRenderer.h"

#include <glm/common.hpp>

namespace engine {

std::vector<glm::mat4> SkinnedMeshRenderer::skinMatrices() const {
    std::vector<glm::mat4> out;
    if (!sharedMesh) return out;
    const glm::mat4 own = transform().localToWorldMatrix();
    out.reserve(sharedMesh->bindposes.size());
    for (std::size_t i = 0; i < sharedMesh->bindposes.size(); ++i) {
        const Transform* bone = i < bones.size() ? bones[i].get() : nullptr;
        out.push_back((bone ? bone->localToWorldMatrix() : own) * sharedMesh->bindposes[i]);
    }
    return out;
}

Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh) return {};
    const Mesh& m = *sharedMesh;
    const auto skins = skinMatrices();
    // Skin arrays of another length than the vertices can't be read by vertex index below, so the
    // whole mesh's box is used.
    if (skins.empty() || m.boneIndices.size() != m.vertices.size() || m.boneWeights.size() != m.vertices.size()) {
        return transformBounds(m.bounds(), transform().localToWorldMatrix());
    }
    // A moving bone changes skins but not these mesh-space boxes, so a new pose alone needs no
    // rebuild.
    if (boundsMesh_ != &m || boundsRevision_ != m.revision() || boneBounds_.size() != skins.size()) {
        boundsMesh_ = &m;
        boundsRevision_ = m.revision();
        boneBounds_.assign(skins.size(), Bounds{});
        boneUsed_.assign(skins.size(), false);
        for (std::size_t v = 0; v < m.vertices.size(); ++v) {
            for (int k = 0; k < 4; ++k) {
                const std::size_t b = m.boneIndices[v][k];
                if (m.boneWeights[v][k] <= 0.0f || b >= skins.size()) continue;
                Bounds& box = boneBounds_[b];
                // The first vertex replaces the default box, which must not count as part of the
                // bone's extent.
                box.min = boneUsed_[b] ? glm::min(box.min, m.vertices[v]) : m.vertices[v];
                box.max = boneUsed_[b] ? glm::max(box.max, m.vertices[v]) : m.vertices[v];
                boneUsed_[b] = true;
            }
        }
    }
    Bounds out;
    bool any = false;
    for (std::size_t i = 0; i < skins.size(); ++i) {
        if (!boneUsed_[i]) continue;
        const Bounds b = transformBounds(boneBounds_[i], skins[i]);
        out.min = any ? glm::min(out.min, b.min) : b.min;
        out.max = any ? glm::max(out.max, b.max) : b.max;
        any = true;
    }
    return any ? out : transformBounds(m.bounds(), transform().localToWorldMatrix());
}

}  // namespace engine
