/*
 * A plain value type that works in constant expressions and converts to and from glm::vec4.
 * Nothing here clamps a channel, so keeping the range is up to the caller.
 */
#pragma once
// An RGBA colour of four floats, each 0 to 1.
#include <glm/vec4.hpp>

namespace engine {

struct Color {
    // The default is opaque black, unlike clear(), whose alpha is 0.
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    explicit constexpr Color(const glm::vec4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    constexpr glm::vec4 toVec4() const { return {r, g, b, a}; }

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }

    // Linear interpolation of every channel; t is not clamped.
    static constexpr Color lerp(const Color& a, const Color& b, float t) {
        // From 0.2 to 0.6, t = 0.5 gives 0.4 and t = 2 overshoots to 1.0.
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
