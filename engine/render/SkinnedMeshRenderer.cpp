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
    const Bounds local = sharedMesh->bounds();
    const auto skins = skinMatrices();
    if (skins.empty()) return transformBounds(local, transform().localToWorldMatrix());
    Bounds out = transformBounds(local, skins.front());
    for (std::size_t i = 1; i < skins.size(); ++i) {
        const Bounds b = transformBounds(local, skins[i]);
        out.min = glm::min(out.min, b.min);
        out.max = glm::max(out.max, b.max);
    }
    return out;
}

}  // namespace engine
