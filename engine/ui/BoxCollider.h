#pragma once
// A box that pointer rays can hit: centre and size in the object's local space (so it
// turns and scales with the object). Enabled colliders on active objects take part in the
// event system's 3D raycast.
#include <glm/vec3.hpp>

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/scene/Camera.h"

namespace engine {

class BoxCollider;

struct RaycastHit {
    Ref<BoxCollider> collider;
    float distance = 0.0f;  // along the ray, world units
    glm::vec3 point{0.0f};
};

class BoxCollider : public Component {
public:
    BoxCollider();

    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};

    // Where a ray starting outside the box first enters it within maxDistance; nothing when
    // it misses or starts inside. A box flat on one axis (size 0) still catches rays.
    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) const;

    // The nearest hit among every enabled collider on an active object; ties go to the
    // collider enabled first.
    static std::optional<RaycastHit> raycastAll(const Ray& ray, float maxDistance);

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
