/*
 * Finds the main camera and converts between world space and screen pixels. worldToScreenPoint
 * goes through the view and projection matrices, while screenPointToRay works the other way
 * straight from the field of view, aspect and transform, without inverting either matrix. Both
 * read the pixel size on each call, so results follow a change of screen size.
 */
#include "engine/scene/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/device/Device.h"

namespace engine {

namespace {

// An inactive object ends the search for its whole subtree. A tagged object whose cameras are all
// disabled does not: its children are still searched.
Camera* findMain(const SceneObject& o) {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.compareTag("MainCamera")) {
        for (Camera* c : o.getComponents<Camera>()) {
            if (c->enabled()) return c;
        }
    }
    for (int i = 0, n = o.childCount(); i < n; ++i) {
        if (Camera* c = findMain(*o.childAt(i))) return c;
    }
    return nullptr;
}

Camera* findMain(const Scene& scene) {
    for (const SceneObject* root : scene.rootObjects()) {
        if (Camera* c = findMain(*root)) return c;
    }
    return nullptr;
}

}  // namespace

Camera::Camera() = default;

int Camera::pixelWidth() const { return Device::hasCurrent() ? Device::current().screenWidth() : 1080; }
int Camera::pixelHeight() const { return Device::hasCurrent() ? Device::current().screenHeight() : 1920; }

glm::mat4 Camera::projectionMatrix() const {
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

glm::mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    // The z flip comes after the inverse: a point 5 units ahead has local z = 5 and leaves here
    // with z = -5.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
}

Ray Camera::screenPointToRay(glm::vec2 pixel) const {
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    // Maps 0..width to -1..1: on a screen 1080 wide, x = 540 gives 0 and x = 810 gives 0.5.
    const float nx = 2.0f * pixel.x / static_cast<float>(pixelWidth()) - 1.0f;
    const float ny = 2.0f * pixel.y / static_cast<float>(pixelHeight()) - 1.0f;
    // The point at distance 1 in front of the camera, in its local axes (+z forward).
    const glm::vec3 local(nx * tanHalf * aspect(), ny * tanHalf, 1.0f);
    const Transform& t = transform();
    const glm::quat rotation = t.rotation();
    Ray ray;
    // local has z = 1, so scaling it by the near distance lands exactly on the near plane.
    // Normalizing it first would pull off-centre points short of that plane.
    ray.origin = t.position() + rotation * (local * nearClipPlane);
    ray.direction = glm::normalize(rotation * local);
    return ray;
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = worldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projectionMatrix() * view;
    const float nx = clip.x / clip.w;
    const float ny = clip.y / clip.w;
    return {(nx + 1.0f) * 0.5f * static_cast<float>(pixelWidth()), (ny + 1.0f) * 0.5f * static_cast<float>(pixelHeight()),
            -view.z};
}

Camera* Camera::main() {
    if (!World::hasCurrent()) return nullptr;
    World& world = World::current();
    for (const auto& scene : world.scenes()) {
        if (Camera* c = findMain(*scene)) return c;
    }
    return findMain(world.persistentScene());
}

}  // namespace engine
