/*
 * Follows known flat pictures from one grey frame to the next and reports where each lies. process
 * shrinks large frames, moves each followed target on by optical flow, realigns it now and then
 * against its picture, and runs the costlier detection just when targets are missing. The followed
 * list and the last pyramid carry over between calls and must describe the same frame, in the
 * shrunken frame's pixels. Sightings are scaled back to the frame's own pixels at the end.
 */
#include "engine/ar/FrameTracker.h"

#include <fmt/format.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace engine::ar {

namespace {

// This floor applies to the points before the flow, to those that survive it and to the
// homography's inliers. It lies well above the four pairs that a homography needs.
constexpr std::size_t kMinFollowPoints = 10;

// An alignment's figures: the points it followed into the frame, all of which agreed.
FrameTracker::Figures aligned(const Alignment& a) {
    const int n = static_cast<int>(a.framePoints.size());
    return {std::max(n, a.tried), n};
}

}  // namespace

FrameTracker::FrameTracker(std::shared_ptr<const TargetDatabase> database) : database_(std::move(database)) {}

FrameTracker::Followed FrameTracker::fromAlignment(int target, const Alignment& a, Figures figures) {
    Followed f;
    f.figures = figures;
    f.target = target;
    f.homography = a.homography;
    f.targetPoints = a.targetPoints;
    f.framePoints = a.framePoints;
    // The point count at the last alignment is the yardstick for later losses: flow and follow
    // compare what is left with it.
    f.seeded = a.framePoints.size();
    f.sinceAlign = 0;
    return f;
}

bool FrameTracker::follow(Followed& f, const std::vector<cv::Mat>& pyramid, const cv::Mat& gray) {
    const TargetFeatures& features = *database_->targets()[static_cast<std::size_t>(f.target)].features;
    auto flowed = flow(f, pyramid, gray, features);
    if (!flowed) {
        // The points did not move alike (a jump in exposure, a fast turn): align the picture
        // afresh from where it was last seen before giving the card up.
        auto a = detector_.align(gray, features, f.homography);
        // On failure f still holds the figures of the failed flow, and process reports them with
        // the dropped target.
        if (!a) return false;
        f = fromAlignment(f.target, *a, aligned(*a));
        return true;
    }
    ++f.sinceAlign;
    // Realigning restores points, which flow can only lose. With 100 seeded points, 80 left are
    // enough to wait for the regular turn and 79 realign at once. If that alignment fails, 50 or
    // more carry on with the flow's homography and 49 give the target up.
    if (f.sinceAlign >= kRealignEvery || f.framePoints.size() * 5 < f.seeded * 4) {
        if (auto a = detector_.align(gray, features, f.homography)) {
            f = fromAlignment(f.target, *a, aligned(*a));
        } else if (f.framePoints.size() * 2 < f.seeded) {
            return false;
        } else {
            f.sinceAlign = 0;  // try again later
        }
    }
    return true;
}

bool FrameTracker::flow(Followed& f, const std::vector<cv::Mat>& pyramid, const cv::Mat& gray,
                        const TargetFeatures& features) {
    // The points and homography of f change only on success, so after a failure follow can still
    // align from the last good homography.
    if (f.framePoints.size() < kMinFollowPoints) return false;
    std::vector<cv::Point2f> next;
    std::vector<unsigned char> status;
    std::vector<float> err;
    cv::calcOpticalFlowPyrLK(lastPyramid_, pyramid, f.framePoints, next, status, err, cv::Size(kFlowWindow, kFlowWindow),
                             kFlowLevels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
    std::vector<cv::Point2f> src, dst;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (!status[i]) continue;
        // Target and frame points are paired by index, so a point lost in the flow must leave both
        // lists.
        src.push_back(f.targetPoints[i]);
        dst.push_back(next[i]);
    }
    f.figures = {static_cast<int>(src.size()), 0};
    if (src.size() < kMinFollowPoints) return false;
    std::vector<unsigned char> inl;
    // The fit goes from the picture's points straight to this frame rather than multiplying
    // frame-to-frame motions, which would pile up their fitting errors.
    cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 3.0, inl, 500, 0.995);
    if (h.empty()) return false;
    const std::size_t inliers = static_cast<std::size_t>(cv::countNonZero(inl));
    f.figures.inliers = static_cast<int>(inliers);
    // At least two fifths of the seeded points must still agree: 40 of 100. With 20 seeded, 8
    // would meet that share, but the floor of 10 decides.
    if (inliers < kMinFollowPoints || inliers * 5 < f.seeded * 2) return false;
    const cv::Matx33d homography(h);
    if (!ImageDetector::plausible(homography, features, gray.size())) return false;
    f.targetPoints.clear();
    f.framePoints.clear();
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (!inl[i]) continue;
        f.targetPoints.push_back(src[i]);
        f.framePoints.push_back(dst[i]);
    }
    f.homography = homography;
    return true;
}

FrameTracker::Outcome FrameTracker::process(const cv::Mat& gray) {
    Outcome out;
    // An empty frame leaves all state alone, so following resumes from the last real frame.
    if (gray.empty()) return out;
    if (gray.size() != lastSize_) {
        if (!lastSize_.empty()) {
            out.note = fmt::format("the camera frames changed size from {} × {} to {} × {}; looking for the targets again",
                                   lastSize_.width, lastSize_.height, gray.cols, gray.rows);
        }
        // Followed points and the old pyramid are in pixels of the former size and cannot be
        // compared with the new frame.
        followed_.clear();
        lastPyramid_.clear();
        lastSize_ = gray.size();
    }
    ++frames_;

    cv::Mat work = gray;
    const int longSide = std::max(gray.cols, gray.rows);
    if (longSide > kMaxSide) {
        // The divisor is rounded up so that the long side ends within kMaxSide: one pixel over the
        // limit already halves the frame.
        const int k = (longSide + kMaxSide - 1) / kMaxSide;
        cv::resize(gray, work, cv::Size(std::max(1, gray.cols / k), std::max(1, gray.rows / k)), 0, 0, cv::INTER_AREA);
    }
    // The scale comes from the real sizes because the division above truncates: 1001 columns
    // halved give 500, a factor of 2.002.
    const double sx = static_cast<double>(gray.cols) / work.cols, sy = static_cast<double>(gray.rows) / work.rows;

    std::vector<cv::Mat> pyramid;
    // The window and level count must match those that flow passes on, as the pyramid's borders
    // are padded for that window.
    cv::buildOpticalFlowPyramid(work, pyramid, cv::Size(kFlowWindow, kFlowWindow), kFlowLevels, false);
    bool dropped = false;
    for (auto it = followed_.begin(); it != followed_.end();) {
        if (follow(*it, pyramid, work)) {
            ++it;
        } else {
            out.dropped.push_back({it->target, it->figures});
            it = followed_.erase(it);
            dropped = true;
        }
    }
    std::vector<bool> detectedNow(database_->targets().size(), false);
    // Detection runs at once when nothing is followed or a target was just dropped, otherwise
    // every kDetectWhileFollowing frames, and not at all while every target is followed.
    const bool detect = followed_.size() < database_->targets().size() &&
                        (followed_.empty() || dropped || frames_ % kDetectWhileFollowing == 0);
    if (detect) {
        out.detectionRan = true;
        std::vector<bool> skip(database_->targets().size(), false);
        for (const auto& f : followed_) skip[static_cast<std::size_t>(f.target)] = true;
        for (const auto& d : detector_.detect(work, *database_, skip)) {
            // A second picture where a followed card lies is that card's look-alike.
            const auto quad = ImageDetector::frameCorners(d.alignment.homography, *database_->targets()[static_cast<std::size_t>(d.target)].features);
            // Targets accepted earlier in this loop are already in followed_, so two detections on
            // the same spot in one frame also leave just the first.
            const bool covered = std::any_of(followed_.begin(), followed_.end(), [&](const Followed& f) {
                const auto& ff = *database_->targets()[static_cast<std::size_t>(f.target)].features;
                return ImageDetector::overlap(quad, ImageDetector::frameCorners(f.homography, ff)) > 0.5;
            });
            if (covered) continue;
            followed_.push_back(fromAlignment(d.target, d.alignment, {d.matches, d.inliers}));
            detectedNow[static_cast<std::size_t>(d.target)] = true;
        }
    }
    // This waits until the flow has used the old pyramid. New detections have their points in this
    // frame, so the next flow starts from the right picture for them too.
    lastPyramid_ = std::move(pyramid);

    // Back into the frame's own pixels: x_full = sx x_work + (sx - 1) / 2 in OpenCV's convention.
    const cv::Matx33d toFull(sx, 0, (sx - 1) * 0.5, 0, sy, (sy - 1) * 0.5, 0, 0, 1);
    for (const auto& f : followed_) {
        const TargetFeatures& features = *database_->targets()[static_cast<std::size_t>(f.target)].features;
        Sighting s;
        s.target = f.target;
        // With sx = 2, work pixel 0 covers frame pixels 0 and 1, and its centre maps to 0.5.
        s.homography = toFull * f.homography;
        s.corners = ImageDetector::frameCorners(s.homography, features);
        s.points = static_cast<int>(f.framePoints.size());
        s.figures = f.figures;
        s.detected = detectedNow[static_cast<std::size_t>(f.target)];
        out.sightings.push_back(s);
    }
    return out;
}

}  // namespace engine::ar
