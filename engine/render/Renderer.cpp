/*
 * Keeps the materials and, at the same index, a flag for those that are already the object's own.
 * Both lists must stay equally long. Setting a shared material clears its flag, and the first
 * request for an own one replaces it with a copy.
 */
#include "engine/render/Renderer.h"

#include <glm/common.hpp>

namespace engine {

void Renderer::sharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    own_.assign(materials_.size(), false);
}

void Renderer::sharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty()) {
        materials_.push_back(std::move(material));
        own_.push_back(false);
    } else {
        materials_.front() = std::move(material);
        own_.front() = false;
    }
}

std::shared_ptr<Material> Renderer::material() {
    if (materials_.empty() || !materials_.front()) return nullptr;
    if (!own_.front()) {
        materials_.front() = materials_.front()->instantiate();
        own_.front() = true;
    }
    return materials_.front();
}

void Renderer::material(std::shared_ptr<Material> material) {
    sharedMaterial(std::move(material));
    // Must follow sharedMaterial(), which makes sure there is a first entry and clears its flag.
    own_.front() = true;
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
    for (std::size_t i = 0; i < materials_.size(); ++i) {
        if (materials_[i] && !own_[i]) {
            materials_[i] = materials_[i]->instantiate();
            own_[i] = true;
        }
    }
    return materials_;
}

Bounds Renderer::transformBounds(const Bounds& local, const glm::mat4& matrix) {
    Bounds out;
    // The three bits of `i` choose the corner: 5 takes max x, min y, max z. A rotation can make
    // any corner the outermost, and the first one starts the box.
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                               (i & 4) ? local.max.z : local.min.z);
        const glm::vec3 p = glm::vec3(matrix * glm::vec4(corner, 1.0f));
        out.min = i == 0 ? p : glm::min(out.min, p);
        out.max = i == 0 ? p : glm::max(out.max, p);
    }
    return out;
}

}  // namespace engine
