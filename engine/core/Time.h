#pragma once
// Game time, read once a frame. The frame loop advances it; everything else reads it.
#include <cstdint>

namespace engine {

class Time {
public:
    // Seconds of game time since the start, at the beginning of this frame.
    static double time() { return time_; }
    // Game seconds of this frame (frame time × timeScale).
    static float deltaTime() { return deltaTime_; }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static double unscaledTime() { return unscaledTime_; }
    // Frames begun so far; the first frame is 1.
    static std::uint64_t frameCount() { return frameCount_; }
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    static double fixedTime() { return fixedTime_; }
    static float timeScale() { return timeScale_; }
    static void timeScale(float value) { timeScale_ = value < 0 ? 0 : value; }

    // Frame loop side.
    static void reset();
    static void beginFrame(double unscaledDelta);
    static void advanceFixed() { fixedTime_ += fixedDeltaTime_; }

private:
    inline static double time_ = 0;
    inline static float deltaTime_ = 0;
    inline static float unscaledDeltaTime_ = 0;
    inline static double unscaledTime_ = 0;
    inline static std::uint64_t frameCount_ = 0;
    inline static float fixedDeltaTime_ = 0.02f;
    inline static double fixedTime_ = 0;
    inline static float timeScale_ = 1;
};

}  // namespace engine
