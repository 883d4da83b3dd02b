/*
 * Turns the keyed floats of one animation channel into a value at a given time. A channel has to
 * pass check() first, because sample() indexes the key and value arrays without testing their
 * sizes or order. sample() finds the two keys around the time, reads them through valueAt() and
 * blends them by the channel's interpolation. Rotations leave it as unit quaternions stored x, y,
 * z, w.
 */
#include "engine/anim/AnimationSampler.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using Channel = AnimationClip::Channel;
using Interpolation = AnimationClip::Interpolation;

glm::vec4 valueAt(const Channel& c, std::size_t key, int n, int slot) {
    // A cubic spline key holds in-tangent, value, out-tangent (slots 0, 1, 2).
    const int per = c.interpolation == Interpolation::CubicSpline ? 3 : 1;
    // The stride is slots per key times floats per value: slot 1 of key 2 in a cubic spline
    // rotation starts at float (2 * 3 + 1) * 4 = 28.
    const float* p = c.values.data() + (key * per + static_cast<std::size_t>(slot)) * static_cast<std::size_t>(n);
    glm::vec4 v(0.0f);
    for (int i = 0; i < n; ++i) v[i] = p[i];
    return v;
}

glm::quat asQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
glm::vec4 asVec(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

// A quaternion of almost no length has no direction to keep, so it becomes the identity rotation
// and the division by zero is avoided.
glm::vec4 normalised(const glm::vec4& v) {
    float len = glm::length(v);
    return len > 1e-12f ? v / len : glm::vec4(0, 0, 0, 1);
}

}  // namespace

int AnimationSampler::width(AnimationClip::Property property) { return property == AnimationClip::Property::Rotation ? 4 : 3; }

Status AnimationSampler::check(const Channel& c) {
    if (c.times.empty()) return Error::because("the channel has no keys");
    for (std::size_t i = 0; i < c.times.size(); ++i) {
        if (!std::isfinite(c.times[i]) || c.times[i] < 0) return Error::because(fmt::format("key {} has no usable time", i));
        // Strict order keeps the span between neighbouring keys, which sample() divides by, above
        // zero.
        if (i > 0 && !(c.times[i] > c.times[i - 1])) return Error::because(fmt::format("key {} does not come after key {}", i, i - 1));
    }
    const std::size_t per = c.interpolation == Interpolation::CubicSpline ? 3 : 1;
    const std::size_t want = c.times.size() * per * static_cast<std::size_t>(width(c.property));
    if (c.values.size() != want) return Error::because(fmt::format("{} values where {} belong", c.values.size(), want));
    for (float v : c.values) {
        if (!std::isfinite(v)) return Error::because("a value is not a finite number");
    }
    return {};
}

glm::vec4 AnimationSampler::sample(const Channel& c, float time) {
    const int n = width(c.property);
    const bool rotation = c.property == AnimationClip::Property::Rotation;
    const int valueSlot = c.interpolation == Interpolation::CubicSpline ? 1 : 0;
    const std::size_t last = c.times.size() - 1;
    auto finish = [&](glm::vec4 v) { return rotation ? normalised(v) : v; };
    // Written as a negation so that a NaN time also lands on the first key.
    if (!(time > c.times.front())) return finish(valueAt(c, 0, n, valueSlot));
    if (time >= c.times[last]) return finish(valueAt(c, last, n, valueSlot));
    // The key at or before `time`, and the next one.
    const std::size_t k1 = static_cast<std::size_t>(std::upper_bound(c.times.begin(), c.times.end(), time) - c.times.begin());
    // With keys at 0, 1 and 3, time 2 gives k1 = 2, k0 = 1 and u = 0.5; a time exactly on key 1
    // gives u = 0.
    const std::size_t k0 = k1 - 1;
    const float t0 = c.times[k0], t1 = c.times[k1];
    const float span = t1 - t0;
    const float u = (time - t0) / span;
    switch (c.interpolation) {
        case Interpolation::Step:
            return finish(valueAt(c, k0, n, 0));
        case Interpolation::Linear: {
            glm::vec4 a = valueAt(c, k0, n, 0), b = valueAt(c, k1, n, 0);
            if (rotation) return asVec(glm::normalize(glm::slerp(asQuat(normalised(a)), asQuat(normalised(b)), u)));
            return a + (b - a) * u;
        }
        case Interpolation::CubicSpline: {
            const glm::vec4 v0 = valueAt(c, k0, n, 1), out0 = valueAt(c, k0, n, 2);
            const glm::vec4 in1 = valueAt(c, k1, n, 0), v1 = valueAt(c, k1, n, 1);
            const float u2 = u * u, u3 = u2 * u;
            // The tangents are per second, so the span scales them. Halfway, the four weights are
            // 0.5, 0.125 * span, 0.5 and -0.125 * span. Summed rotations are not of unit length,
            // hence finish().
            glm::vec4 v = (2 * u3 - 3 * u2 + 1) * v0 + (u3 - 2 * u2 + u) * span * out0 + (-2 * u3 + 3 * u2) * v1 +
                          (u3 - u2) * span * in1;
            return finish(v);
        }
    }
    return finish(valueAt(c, k0, n, valueSlot));
}

glm::quat AnimationSampler::sampleRotation(const Channel& c, float time) { return asQuat(sample(c, time)); }

}  // namespace engine
