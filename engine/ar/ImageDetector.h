#pragma once
// Finds image targets in a grey camera frame, and aligns a target with a frame to a fraction
// of a pixel.
//
// Detection: ORB features of the frame (of its half-size picture too, when the frame itself
// shows nothing: motion blur smears half as far there), each looked up in the database's one
// shared index. A frame feature votes for each target among its nearest neighbours whose
// nearest point is clearly closer than the next other point of the same target (the same
// corner appears at several scales and in the steep views of a target; points of other
// targets do not count against it, or with 50 targets some unrelated descriptor would always
// be about as near). The targets with the most votes get a RANSAC homography, checked for
// sanity, then aligned; a target counts as found when the aligned picture looks like what the
// frame shows there (Alignment::similarity), and of two found in one place the likelier one
// stays (cards that share their design, such as the pages of a calendar).
//
// Alignment: the target picture is warped into the frame by the homography found so far (from
// the level of its pyramid nearest the size it appears at), its brightness and contrast matched
// to the frame's, smeared as the frame is when the camera moved (the direction from where the
// frame lost its fine change, the length from the likeness), and its track points followed
// from the warped picture into the frame by pyramidal Lucas–Kanade; the homography of those
// correspondences replaces the first one. The points that agree with it are what tracking then
// follows.
//
// Homographies map working pixels of the target (TargetFeatures) into frame pixels, both in
// OpenCV's convention (pixel centres at whole numbers).
//
// An ImageDetector keeps an ORB extractor: one instance per thread at a time.
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <array>
#include <optional>
#include <vector>

#include "engine/ar/TargetDatabase.h"

namespace engine::ar {

// A homography with the points that support it.
struct Alignment {
    cv::Matx33d homography = cv::Matx33d::eye();
    std::vector<cv::Point2f> targetPoints;  // working pixels of the target
    std::vector<cv::Point2f> framePoints;   // where they lie in the frame
    double meanError = 0;                   // of the points, in frame pixels
    double similarity = 0;                  // of the warped picture and the frame inside the card, -1 to 1
    int tried = 0;                          // points followed into the frame, agreeing or not
};

struct Detection {
    int target = -1;  // index in the database
    Alignment alignment;
    int matches = 0;  // descriptor matches that voted for the target
    int inliers = 0;  // of them, the ones the homography kept
};

class ImageDetector {
public:
    static constexpr int kFrameFeatures = 600;
    static constexpr int kFrameLevels = 4;  // the target pyramid covers the smaller scales
    static constexpr float kRatio = 0.8f;   // a match is at most this fraction of the next candidate's distance
    static constexpr int kMaxDistance = 70; // of 256 bits
    static constexpr int kMinMatches = 10;
    static constexpr int kMinInliers = 12;
    static constexpr double kMinSimilarity = 0.4;  // of the aligned picture and the frame (Alignment::similarity)
    static constexpr int kNeighbours = 10;    // looked up for each frame feature
    static constexpr int kMaxCandidates = 3;  // targets tried per frame, most votes first
    static constexpr double kSamePoint = 8.0; // target keypoints closer than this (working pixels) are one point

    ImageDetector();

    // Every target of `db` found in `gray`, except those with skip[target] set.
    std::vector<Detection> detect(const cv::Mat& gray, const TargetDatabase& db, const std::vector<bool>& skip = {});

    // Aligns `target` with `gray` starting from `homography`; nothing when too few points agree
    // or the result is not plausible.
    std::optional<Alignment> align(const cv::Mat& gray, const TargetFeatures& target, const cv::Matx33d& homography) const;

    // Whether a homography can be a card seen by a camera: it keeps the target in front of
    // the camera, convex and in its own orientation (not mirrored), of a sensible size in the
    // frame, and not squeezed to a sliver.
    static bool plausible(const cv::Matx33d& homography, const TargetFeatures& target, cv::Size frame);

    // The target image's corners (top-left, top-right, bottom-right, bottom-left) in frame
    // pixels measured from the frame's top-left edge.
    static std::array<cv::Point2f, 4> frameCorners(const cv::Matx33d& homography, const TargetFeatures& target);

    // The share of the smaller of two convex quadrilaterals that the other covers, 0 to 1.
    static double overlap(const std::array<cv::Point2f, 4>& a, const std::array<cv::Point2f, 4>& b);

private:
    static constexpr int kMinHalfSide = 120;  // a frame at least twice this is looked at in half size too
    // Detection on the features of `looked`, `gray` itself or its half-size picture (scale 2).
    std::vector<Detection> detectIn(const cv::Mat& gray, const cv::Mat& looked, int scale, const TargetDatabase& db,
                                    const std::vector<bool>& skip);

    cv::Ptr<cv::ORB> orb_;
};

}  // namespace engine::ar
