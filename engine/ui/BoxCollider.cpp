/*
 * Tests rays against boxes that may be moved, rotated and scaled. Enabling and disabling keep a
 * shared list of colliders, which raycastAll walks to find the nearest hit; raycast tests a single
 * box in its local space.
 */
#include "engine/ui/BoxCollider.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/SceneObject.h"

namespace engine {

namespace {
std::vector<Ref<BoxCollider>>& enabledColliders() {
    static std::vector<Ref<BoxCollider>> list;
    return list;
}
}  // namespace

BoxCollider::BoxCollider() = default;

void BoxCollider::onEnable() {
    auto& list = enabledColliders();
    // Entries whose collider is gone are dropped whenever the list changes, so it does not grow
    // with dead references.
    std::erase_if(list, [](const Ref<BoxCollider>& r) { return !r; });
    list.emplace_back(this);
}

void BoxCollider::onDisable() {
    std::erase_if(enabledColliders(), [this](const Ref<BoxCollider>& r) { return !r || r.get() == this; });
}

std::optional<RaycastHit> BoxCollider::raycast(const Ray& ray, float maxDistance) const {
    // In the box's local space the ray stays a line with the same parameter t (the map is
    // affine), so slab distances are world distances along the unit direction.
    const glm::mat4 toLocal = transform().worldToLocalMatrix();
    const glm::vec3 o(toLocal * glm::vec4(ray.origin, 1.0f));
    // w = 0 leaves the translation out. The result must stay unnormalized: at scale 2 it has
    // length 0.5, which keeps t in world units.
    const glm::vec3 d(toLocal * glm::vec4(ray.direction, 0.0f));
    const glm::vec3 half = glm::abs(size) * 0.5f;
    const glm::vec3 lo = center - half, hi = center + half;
    float tEnter = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(o[i]) || !std::isfinite(d[i])) return std::nullopt;
        // The ray runs parallel to this pair of faces: dividing would blow up, so it misses if it
        // starts outside them and otherwise the axis sets no limit.
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        // The ray is inside the box only where all three intervals overlap. From z = -5 along +z,
        // a box of size 2 at the origin gives 4 and 6, so the hit is at 4.
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return std::nullopt;
    }
    // A ray starting inside the box has a negative entry and counts as a miss. The negated test
    // also rejects NaN.
    if (!(tEnter >= 0.0f) || tEnter > maxDistance) return std::nullopt;
    return RaycastHit{Ref<BoxCollider>(const_cast<BoxCollider*>(this)), tEnter, ray.getPoint(tEnter)};
}

std::optional<RaycastHit> BoxCollider::raycastAll(const Ray& ray, float maxDistance) {
    // Works on a copy, so the shared list may change without disturbing the loop.
    auto list = enabledColliders();
    std::optional<RaycastHit> best;
    for (const auto& r : list) {
        BoxCollider* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        auto hit = c->raycast(ray, maxDistance);
        // On equal distances the collider enabled earlier wins.
        if (hit && (!best || hit->distance < best->distance)) best = hit;
    }
    return best;
}

}  // namespace engine
