#pragma once
// The tracking backend that looks at real camera frames: recognises the image targets in
// them and follows them from frame to frame (OpenCV, behind this header).
//
// Threads. Everything here runs on the main thread; the heavy work runs on the engine's
// workers. setTargets() prepares the targets' features on a worker (read from the feature cache
// when an image was seen before). submitFrame() never blocks: the frame waits in a single slot
// (a newer frame replaces one still waiting) until the worker is free, and the worker's outcome
// is applied by the first tracked() call after it arrives (the AR phase of a later frame). The
// frame whose outcome was applied last is seenIn(): the picture to show with the poses.
//
// A still picture. A camera shows its picture in every frame; a frame source that hands over a
// frame once and then none (a still image) leaves the picture standing. While the AR service
// shows a camera picture and no newer frame comes, the tracker looks at the last frame again
// every kStillInterval of app time, as a camera pointed at that picture would.
//
// Found and lost. A target counts as found once it has been seen in kFoundAfter processed
// frames in a row, and as lost after kLostAfter processed frames in a row without it; in the
// frames between, tracked() keeps reporting its last pose. At 30 frames a second that is 0.1 s
// to be found and about 0.17 s to be lost, long enough to ride over a frame of motion blur.
//
// Poses. The corners of a tracked target are smoothed (CornerFilter) and its pose is solved
// from the smoothed corners with the frame's intrinsics (the frame's own, or those of
// ArConventions.h for its size), so jitter at rest goes without the pose lagging a moving card.
// Each change is logged, once, with the figures that decided it: for a card found, the matches
// and inliers of the frame that made it found (descriptor matches when detection saw it, points
// followed when it was followed); for a card lost, those of the last try to follow it:
// "Image tracker: tiger found (matches 84, inliers 61, ratio 0.73)",
// "Image tracker: tiger lost (matches 38, inliers 7, ratio 0.18)".
//
// Bad input is logged, never fatal: a target image that cannot be read or recognised is left
// out with an error line naming it; a frame that is not a whole RGBA picture is ignored with
// one error line (until a good frame comes); a frame of another size than the last makes the
// tracker look for everything afresh.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ar/CornerFilter.h"
#include "engine/ar/TrackingBackend.h"
#include "engine/core/Action.h"

namespace engine::ar {

class ArSystem;
class FrameTracker;
class TargetDatabase;

class ImageTrackingBackend final : public TrackingBackend {
public:
    static constexpr int kFoundAfter = 3;
    static constexpr int kLostAfter = 5;
    // Frames smaller than this on a side, or larger, are not looked at.
    static constexpr int kMinFrameSide = 16;
    static constexpr int kMaxFrameSide = 8192;
    static constexpr double kStillInterval = 1.0 / 30.0;

    struct Options {
        std::filesystem::path cacheFolder;  // feature cache; empty: none
        CornerFilter::Settings smoothing;
        bool lookAgainAtStillPictures = true;
    };
    struct Counters {
        std::uint64_t submitted = 0;  // frames handed in
        std::uint64_t replaced = 0;   // frames replaced by a newer one before they were looked at
        std::uint64_t refused = 0;    // frames that were not usable pictures
        std::uint64_t processed = 0;  // frames looked at
        std::uint64_t detections = 0; // of them, frames in which detection ran
        std::uint64_t lookedAgain = 0; // looks at a still picture's last frame again
    };

    ImageTrackingBackend();
    explicit ImageTrackingBackend(Options options);
    ~ImageTrackingBackend() override;
    ImageTrackingBackend(const ImageTrackingBackend&) = delete;
    ImageTrackingBackend& operator=(const ImageTrackingBackend&) = delete;

    void setTargets(std::vector<TargetDefinition> targets) override;
    void enable(TargetKind kind, bool on) override;
    void submitFrame(std::shared_ptr<const CameraFrame> frame) override;
    std::vector<TrackedTarget> tracked() override;
    void reset() override;
    std::shared_ptr<const CameraFrame> seenIn() const override;

    // The targets are prepared (after the last setTargets()).
    bool ready() const { return database_ != nullptr && !preparing_; }
    // The names of the targets being looked for (once ready).
    std::vector<std::string> targetNames() const;
    // The smoothed corners (frame pixels) of a found target in the latest frame it was seen in.
    std::optional<std::array<glm::vec2, 4>> corners(const std::string& name) const;
    const Counters& counters() const { return counters_; }
    // Raised once the targets of a setTargets() call are prepared.
    Action<> targetsReady;

    // Gives every AR session the AR service makes from now on an image tracking backend, its
    // features cached in `cacheFolder` (empty: not cached).
    static void install(ArSystem& system, std::filesystem::path cacheFolder);

private:
    struct Figures {
        int matches = 0, inliers = 0;
    };
    struct Seen {
        int target;
        std::array<glm::vec2, 4> corners;
        Figures figures;
    };
    struct Processed {
        std::shared_ptr<const CameraFrame> frame;
        std::uint64_t generation = 0;
        double time = 0;
        CameraIntrinsics intrinsics;
        std::vector<Seen> seen;
        std::vector<std::pair<int, Figures>> dropped;  // targets no longer followed, with their last try
        bool detectionRan = false;
        std::string note;
    };
    struct Pending {
        std::shared_ptr<const CameraFrame> frame;
        double time = 0;
    };
    struct TargetState {
        int seenInRow = 0;
        int missedInRow = 0;
        bool found = false;
        CornerFilter filter;
        Figures lastTry;  // of the last frame the target was seen in, or the try that lost it
        std::array<glm::vec2, 4> corners{};
        glm::mat4 pose{1.0f};
    };
    class Jobs;

    static std::string describe(const Figures& f);
    void startNext();
    void apply(const Processed& p);
    void forgetStates();
    void lookAgainIfStill();

    Options options_;
    bool imageOn_ = true;
    bool preparing_ = false;
    std::uint64_t generation_ = 1;         // of frame work: older outcomes are dropped
    std::uint64_t targetsGeneration_ = 0;  // of setTargets() calls
    std::shared_ptr<const TargetDatabase> database_;
    std::shared_ptr<FrameTracker> frameTracker_;
    std::optional<Pending> waiting_;
    std::shared_ptr<const CameraFrame> lastFrame_;  // for a second look while no newer one comes
    std::shared_ptr<const CameraFrame> seenIn_;     // the frame of the outcome applied last
    double lastLook_ = 0;
    std::deque<Processed> arrived_;
    std::vector<TargetState> states_;
    std::string lastRefusal_;
    Counters counters_;
    std::unique_ptr<Jobs> jobs_;
};

}  // namespace engine::ar
