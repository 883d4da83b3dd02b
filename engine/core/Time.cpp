/*
 * Keeps a scaled and an unscaled clock side by side: a 0.02 s frame at timeScale 0.5 adds 0.01 to
 * time_ and 0.02 to unscaledTime_.
 */
#include "engine/core/Time.h"

namespace engine {

void Time::reset() {
    time_ = 0;
    deltaTime_ = 0;
    unscaledDeltaTime_ = 0;
    unscaledTime_ = 0;
    frameCount_ = 0;
    fixedTime_ = 0;
    timeScale_ = 1;
}

void Time::beginFrame(double unscaledDelta) {
    ++frameCount_;
    unscaledDeltaTime_ = static_cast<float>(unscaledDelta);
    unscaledTime_ += unscaledDelta;
    double scaled = unscaledDelta * timeScale_;
    deltaTime_ = static_cast<float>(scaled);
    time_ += scaled;
}

}  // namespace engine
