#pragma once
// Smooths a tracked card's four corners from frame to frame: a One-Euro filter, a low-pass
// whose cut-off rises with the speed of the corners. At rest it is low (jitter of a fraction of
// a pixel is averaged away); when the card moves it rises and the corners follow without lag
// to speak of.
//
// The four corners share one cut-off, taken from the fastest of them, so the card keeps its
// shape. The speed is itself smoothed, so it takes a few frames to catch up with a card that
// starts to move; until it has, the jump of the corners' centre past the smoothed one, beyond
// a pixel (more than a tracker's jitter), raises the cut-off at once, so a card that starts
// moving is followed from its first frame. Speeds are in frame pixels a second, times in
// seconds; a frame that comes no later than the last counts as one 30th of a second after it.
#include <glm/vec2.hpp>

#include <array>

namespace engine::ar {

class CornerFilter {
public:
    using Corners = std::array<glm::vec2, 4>;
    struct Settings {
        float minCutoff = 0.7f;         // Hz, at rest
        float beta = 0.08f;             // Hz more per pixel a second of speed
        float derivativeCutoff = 1.0f;  // Hz, for the speed itself
        float jumpDeadZone = 1.0f;      // pixels of the centre's jump taken for jitter
        float jumpGain = 4.0f;          // Hz more per pixel a second of the jump beyond it
    };

    CornerFilter() = default;
    explicit CornerFilter(Settings settings) : settings_(settings) {}

    // The smoothed corners for the corners seen at `time`. The first call returns them as they are.
    Corners filter(const Corners& seen, double time);
    // Forgets the past: the next call starts afresh.
    void reset() { primed_ = false; }
    bool primed() const { return primed_; }

private:
    static float alpha(float cutoff, float dt);

    Settings settings_;
    bool primed_ = false;
    double last_ = 0;
    Corners value_{};
    Corners velocity_{};
};

}  // namespace engine::ar
