#pragma once
// Angles, axis swizzles, single-axis transform setters, a deterministic pseudo-random value
// and text parsing. Angles are in degrees.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Transform.h"

namespace Com::Ostrel::OstrelClientFrame {

class TransformTo2D {
public:
    TransformTo2D() = delete;

    static constexpr float Rad2Deg = 57.29578f;
    static constexpr float Deg2Rad = 0.017453292f;

    // Heading in the horizontal plane from `begin` to `end`: 0 toward +z, 90 toward +x.
    static float Grotationforpoint(const glm::vec3& begin, const glm::vec3& end);
    // Direction in the plane from `begin` to `end`: 0 toward +x, 90 toward +y.
    static float Grotationforpoint(const glm::vec2& begin, const glm::vec2& end);
    // `rt` reduced modulo 360 (sign kept), then into [-180, 180].
    static float rota180(float rt);
    // (cos, sin) of an angle.
    static glm::vec2 rotationToVector2(float tmprota);
    // The turn about y, in [-180, 180], that `target` needs to head toward `pos`.
    static float rotationYForMe(const engine::Transform& target, const glm::vec3& pos);

    static glm::vec2 XZ(const glm::vec3& v) { return {v.x, v.z}; }
    static glm::vec2 ZX(const glm::vec3& v) { return {v.z, v.x}; }
    static glm::vec2 YZ(const glm::vec3& v) { return {v.y, v.z}; }
    static glm::vec2 ZY(const glm::vec3& v) { return {v.z, v.y}; }
    static glm::vec3 XY(const glm::vec2& v) { return {v.x, v.y, 0.0f}; }
    static glm::vec3 X_Y(const glm::vec2& v) { return {v.x, 0.0f, v.y}; }
    static glm::vec3 Y_X(const glm::vec2& v) { return {v.y, 0.0f, v.x}; }

    static glm::vec3 SetX(glm::vec3 v, float x) { v.x = x; return v; }
    static glm::vec3 SetY(glm::vec3 v, float y) { v.y = y; return v; }
    static glm::vec3 SetZ(glm::vec3 v, float z) { v.z = z; return v; }

    // One component of the world Euler angles, world position, local Euler angles, local
    // position or local scale replaced.
    static void eulerAnglesX(engine::Transform& target, float value);
    static void eulerAnglesY(engine::Transform& target, float value);
    static void eulerAnglesZ(engine::Transform& target, float value);
    static void positionX(engine::Transform& target, float value);
    static void positionY(engine::Transform& target, float value);
    static void positionZ(engine::Transform& target, float value);
    static void localEulerAnglesX(engine::Transform& target, float value);
    static void localEulerAnglesY(engine::Transform& target, float value);
    static void localEulerAnglesZ(engine::Transform& target, float value);
    static void localPositionX(engine::Transform& target, float value);
    static void localPositionY(engine::Transform& target, float value);
    static void localPositionZ(engine::Transform& target, float value);
    static void localScaleX(engine::Transform& target, float value);
    static void localScaleY(engine::Transform& target, float value);

    // A value in [min, max) that depends only on `n` (steps in the source).
    static float rand(std::int32_t n, float min, float max);

    // The first three pieces of the text split at "," as floats ("." decimal point); nothing
    // (and an error line) when there are fewer than three or one is not a number.
    static std::optional<glm::vec3> strToVector3(std::string_view target);
    // Every piece of the text split at "," (empty pieces kept) as a 32-bit integer; nothing
    // (and an error line) when a piece is not one.
    static std::optional<std::vector<std::int32_t>> strToIntArr(std::string_view target);
};

}  // namespace Com::Ostrel::OstrelClientFrame
