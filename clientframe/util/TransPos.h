#pragma once
// Named projection planes: screen points of a camera turned into world points on a plane.
// A plane is set once per name (through a point, tilted about x by an angle); a camera may
// be stored for the name, else the main camera serves.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>

#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"
#include "engine/scene/Camera.h"

namespace Com::Ostrel::OstrelClientFrame {

// The points x with dot(normal, x) + distance = 0.
struct Plane {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    Plane() = default;
    Plane(const glm::vec3& inNormal, const glm::vec3& inPoint);
};

class TransPos {
public:
    TransPos() = delete;

    inline static engine::OrderedMap<std::string, Plane> planeDic;
    inline static engine::OrderedMap<std::string, glm::vec3> pointDic;
    inline static engine::OrderedMap<std::string, engine::Ref<engine::Camera>> cameraDic;

    // When `pkey` has no plane yet: the plane through `point` with normal (0, sin r, -cos r),
    // r = `rota` degrees, and `point` are stored (an existing plane of that name stays). Then
    // `tCamera`, when given, is stored for `pkey`, replacing an earlier one.
    static void SetPlane(const std::string& pkey, const glm::vec3& point, float rota, engine::Camera* tCamera = nullptr);
    // Where the ray through screen point `point` of the camera stored for `pkey` (the main
    // camera when none is stored or it is gone) meets the plane. (0, 0, 0) when `pkey` has no
    // plane; also (0, 0, 0), with an error line, when there is no camera or the ray runs
    // parallel to the plane.
    static glm::vec3 Getplanepoint(const std::string& pkey, const glm::vec2& point);

    // The direction from `begin` to `end`: 0 toward +y, increasing clockwise, in [0, 360).
    static float Angle(const glm::vec2& begin, const glm::vec2& end);
    // (cos, sin) of `angle` degrees.
    static glm::vec2 Location(float angle);
};

}  // namespace Com::Ostrel::OstrelClientFrame
