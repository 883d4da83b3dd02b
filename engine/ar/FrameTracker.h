#pragma once
// The image tracker's work on one camera frame after another: it follows the targets found
// in earlier frames and looks for the others. Runs on a worker thread, one frame at a time;
// the ImageTrackingBackend hands it each frame and reads what it saw.
//
// A found target is followed by pyramidal Lucas–Kanade optical flow of its points from the last
// frame into this one and a RANSAC homography of the points that moved alike: a few hundred
// points instead of a frame's worth of features. Every kRealignEvery frames, or when a fifth of
// its points have been lost, the target is aligned with the frame again (ImageDetector::align),
// which fetches fresh points and stops the small errors of each step from adding up. When the
// points no longer agree (a jump in exposure, a fast turn) the target is aligned from where it
// was last seen; failing that it is dropped and looked for by detection in the same frame.
//
// Detection runs in every frame while nothing is followed, at once in a frame in which a target
// was dropped, and every kDetectWhileFollowing frames while some are followed (to find a further
// card).
//
// Frames larger than kMaxSide on their long side are looked at scaled down by a whole factor.
// A frame of another size than the last starts again: nothing is followed across the change.
#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/ar/ImageDetector.h"
#include "engine/ar/TargetDatabase.h"

namespace engine::ar {

class FrameTracker {
public:
    static constexpr int kRealignEvery = 15;
    static constexpr int kDetectWhileFollowing = 30;
    static constexpr int kMaxSide = 960;
    static constexpr int kFlowWindow = 15;
    static constexpr int kFlowLevels = 3;

    // What decided a sighting or a loss: the matches (descriptor matches of a detection, points
    // followed or aligned) and the inliers among them that agreed on the homography.
    struct Figures {
        int matches = 0;
        int inliers = 0;
    };
    struct Sighting {
        int target = -1;                    // index in the database
        std::array<cv::Point2f, 4> corners;  // frame pixels from the frame's top-left edge
        cv::Matx33d homography;             // working pixels of the target into frame pixels
        int points = 0;                     // points that agreed
        bool detected = false;              // found by detection in this frame (else followed)
        Figures figures;
    };
    struct Dropped {
        int target = -1;
        Figures figures;  // of the last try to follow it
    };
    struct Outcome {
        std::vector<Sighting> sightings;
        std::vector<Dropped> dropped;  // followed until this frame, and no longer
        bool detectionRan = false;
        std::string note;  // a change worth a log line (the frame size changed), else empty
    };

    explicit FrameTracker(std::shared_ptr<const TargetDatabase> database);

    Outcome process(const cv::Mat& gray);
    const TargetDatabase& database() const { return *database_; }

private:
    struct Followed {
        int target;
        cv::Matx33d homography;
        std::vector<cv::Point2f> targetPoints, framePoints;
        std::size_t seeded = 0;
        int sinceAlign = 0;
        Figures figures;
    };
    bool follow(Followed& f, const std::vector<cv::Mat>& pyramid, const cv::Mat& gray);
    // One step of optical flow; false when the points no longer agree on a plausible homography.
    bool flow(Followed& f, const std::vector<cv::Mat>& pyramid, const cv::Mat& gray, const TargetFeatures& features);
    static Followed fromAlignment(int target, const Alignment& a, Figures figures);

    std::shared_ptr<const TargetDatabase> database_;
    ImageDetector detector_;
    std::vector<Followed> followed_;
    std::vector<cv::Mat> lastPyramid_;
    cv::Size lastSize_;
    std::uint64_t frames_ = 0;
};

}  // namespace engine::ar
