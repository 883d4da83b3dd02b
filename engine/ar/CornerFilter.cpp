/*
 * Smooths four points that are kept between calls. Each call to filter turns the time step, the
 * smoothed velocities and the mean jump into one blend factor and moves all four points by it. The
 * first call after a reset stores its input unchanged with zero velocity.
 */
#include "engine/ar/CornerFilter.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::ar {

float CornerFilter::alpha(float cutoff, float dt) {
    // At a cutoff of 0.7 and dt of 1/30 s, tau is about 0.227 and the factor about 0.13.
    const float tau = 1.0f / (2.0f * std::numbers::pi_v<float> * cutoff);
    return 1.0f / (1.0f + tau / dt);
}

CornerFilter::Corners CornerFilter::filter(const Corners& seen, double time) {
    if (!primed_) {
        primed_ = true;
        last_ = time;
        value_ = seen;
        velocity_ = {};
        return value_;
    }
    float dt = static_cast<float>(time - last_);
    // The negated test also catches a NaN step.
    if (!(dt > 0.0f)) dt = 1.0f / 30.0f;
    last_ = std::max(last_, time);
    const float ad = alpha(settings_.derivativeCutoff, dt);
    float speed = 0.0f;
    glm::vec2 jump(0.0f);
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec2 raw = (seen[i] - value_[i]) / dt;
        velocity_[i] += ad * (raw - velocity_[i]);
        speed = std::max(speed, glm::length(velocity_[i]));
        jump += (seen[i] - value_[i]) * 0.25f;
    }
    const float beyondJitter = std::max(0.0f, glm::length(jump) - settings_.jumpDeadZone);
    const float a = alpha(settings_.minCutoff + settings_.beta * speed + settings_.jumpGain * beyondJitter / dt, dt);
    for (std::size_t i = 0; i < 4; ++i) value_[i] += a * (seen[i] - value_[i]);
    return value_;
}

}  // namespace engine::ar
