#pragma once
// Reads an animation clip's channels at a time: the value of a translation, rotation or scale
// between its keys (linear, step or cubic spline, as glTF defines them).
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/AnimationClip.h"
#include "engine/core/Result.h"

namespace engine {

class AnimationSampler {
public:
    // Floats in one value of the property: 3, or 4 for a rotation.
    static int width(AnimationClip::Property property);
    // Whether the channel's keys make sense: times present, finite and strictly increasing,
    // values finite and exactly as many as the times and the interpolation call for.
    static Status check(const AnimationClip::Channel& channel);

    // The value at `time` (seconds; held at the first and last keys outside them), for a
    // channel that passed check(): x, y, z (and w for a rotation, normalised).
    static glm::vec4 sample(const AnimationClip::Channel& channel, float time);
    static glm::vec3 sampleVector(const AnimationClip::Channel& channel, float time) { return glm::vec3(sample(channel, time)); }
    static glm::quat sampleRotation(const AnimationClip::Channel& channel, float time);
};

}  // namespace engine
