/*
 * Projects screen points onto planes held in static tables, where one name links a plane, its
 * point and a camera. SetPlane fills the tables and must come before Getplanepoint for a name. The
 * two angle functions at the end use no shared state.
 */
#include "clientframe/util/TransPos.h"

#include <glm/geometric.hpp>

#include <cmath>

#include "clientframe/util/TransformTo2D.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

// The normal member is declared before distance, so distance is computed from the normalized
// vector, not from inNormal.
Plane::Plane(const glm::vec3& inNormal, const glm::vec3& inPoint)
    : normal(glm::normalize(inNormal)), distance(-glm::dot(normal, inPoint)) {}

void TransPos::SetPlane(const std::string& pkey, const glm::vec3& point, float rota, engine::Camera* tCamera) {
    if (!planeDic.contains(pkey)) {
        const float r = rota * TransformTo2D::Deg2Rad;
        planeDic.insert(pkey, Plane(glm::vec3(0.0f, std::sin(r), -std::cos(r)), point));
        pointDic.insert_or_assign(pkey, point);
    }
    if (tCamera) cameraDic.insert_or_assign(pkey, engine::Ref<engine::Camera>(tCamera));
}

glm::vec3 TransPos::Getplanepoint(const std::string& pkey, const glm::vec2& point) {
    const Plane* plane = planeDic.get(pkey);
    if (!plane) return {0, 0, 0};
    engine::Camera* camera = nullptr;
    if (const auto* stored = cameraDic.get(pkey)) camera = stored->get();
    if (!camera) camera = engine::Camera::main();
    if (!camera) {
        engine::Log::Error("Getplanepoint: no camera for plane \"{0}\" and no main camera", pkey);
        return {0, 0, 0};
    }
    const engine::Ray ray = camera->screenPointToRay(point);
    const glm::vec3 n = plane->normal;
    const glm::vec3 p = pointDic.get(pkey) ? *pointDic.get(pkey) : -plane->distance * n;
    const float along = glm::dot(n, ray.direction);
    const float t = glm::dot(p - ray.origin, n) / along;
    const glm::vec3 hit = ray.origin + t * ray.direction;
    // The division above comes before this test; a zero divisor gives infinity or NaN in floating
    // point, which is rejected here.
    if (std::abs(along) < 1e-6f || !std::isfinite(hit.x) || !std::isfinite(hit.y) || !std::isfinite(hit.z)) {
        engine::Log::Error("Getplanepoint: the ray through ({0}, {1}) runs parallel to plane \"{2}\"", point.x, point.y, pkey);
        return {0, 0, 0};
    }
    return hit;
}

float TransPos::Angle(const glm::vec2& begin, const glm::vec2& end) {
    // Adding 450 keeps the fmod operand positive (270 to 630). Straight up: -90 + 450 = 360,
    // giving 0; straight left: -180 + 450 = 270.
    return std::fmod(-std::atan2(end.y - begin.y, end.x - begin.x) * TransformTo2D::Rad2Deg + 450.0f, 360.0f);
}

// Counts counterclockwise from +x, so it doesn't undo Angle: Location(0) is (1, 0), while Angle
// gives 0 for +y.
glm::vec2 TransPos::Location(float angle) { return TransformTo2D::rotationToVector2(angle); }

}  // namespace Com::Ostrel::OstrelClientFrame
