#pragma once
// A perspective camera. It looks along its transform's forward axis (+z of its rotation)
// with +y up. Camera space follows the usual graphics convention: right-handed, x right,
// y up, looking down -z; the projection maps the view volume to clip space with depth -1 at
// the near plane and 1 at the far plane. Screen points are pixels of the device's screen,
// origin at the bottom left.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
    glm::vec3 getPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    Camera();

    float fieldOfView = 60.0f;  // vertical, in degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // The layers it draws: bit n for layer n (LayerMask); every layer by default.
    int cullingMask = -1;
    // Cameras draw by ascending depth, each over the ones before it.
    float depth = 0.0f;

    // The screen in pixels: the device's, or 1080 x 1920 when no device runs.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

    glm::mat4 projectionMatrix() const;
    // World to camera space: the inverse of the camera's world position and rotation (its
    // scale plays no part), with z turned to point backwards.
    glm::mat4 worldToCameraMatrix() const;

    // The ray that starts on the near plane at a screen point and runs away from the camera.
    Ray screenPointToRay(glm::vec2 pixel) const;
    // x, y: the screen point of a world point in pixels; z: its distance in front of the
    // camera along the forward axis (negative behind it; x and y are not finite at 0).
    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;

    // The first enabled camera on an object that is active and tagged "MainCamera", searching
    // every loaded scene (objects that survive scene loads last) depth first in sibling order;
    // nullptr when there is none.
    static Camera* main();
};

}  // namespace engine
