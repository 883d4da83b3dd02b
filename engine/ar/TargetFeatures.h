#pragma once
// What the image tracker knows of one image target: its picture at working size, the ORB
// features found in it over several scales, the points that tracking follows, and a small
// pyramid of the picture for aligning it with a frame.
//
// The working picture is the target image scaled down (never up) to at most kWorkSide pixels
// on its long side. Keypoints and track points are in working pixels, OpenCV's convention
// (pixel centres at whole numbers); toImageX/Y convert working pixels into the target image's.
//
// Steep views: a card seen at 60° to 70° is squeezed to a half or a third along one direction,
// and the picture's own features no longer match what the camera sees. So the picture is also
// squeezed by kViewTilt along kViewAngles directions (an affine simulation of a tilted view),
// features are extracted from each squeezed picture and their positions mapped back into the
// working picture. Keypoints [0, ownFeatures) are the picture's own; the rest come from those
// views, each with its position on the picture and the descriptor a steep view of it gives.
//
// Features are extracted once per image and kept in a cache file named after the MD5 of the
// image file; the file format is versioned together with the extraction settings, so a cache
// written with other settings is simply extracted again.
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace engine::ar {

struct TargetFeatures {
    static constexpr int kWorkSide = 640;       // long side of the working picture, at most
    static constexpr int kMinSide = 48;         // a target image needs this many pixels on each side
    static constexpr int kFeatures = 1200;      // ORB features kept, over all scales
    static constexpr int kLevels = 7;           // scales of the target pyramid, 1.25 apart
    static constexpr float kLevelScale = 1.25f;
    static constexpr int kTrackPoints = 240;    // corners that tracking follows
    static constexpr int kPyramidLevels = 4;    // halvings of the working picture kept for alignment
    static constexpr float kViewTilt = 2.4f;    // the squeeze of a simulated steep view (1 / cos 65°)
    static constexpr int kViewAngles = 6;       // directions of the squeeze, 30° apart
    static constexpr int kViewFeatures = 250;   // ORB features kept from each view
    static constexpr int kViewLevels = 5;

    int imageWidth = 0, imageHeight = 0;  // the target image's own size
    int width = 0, height = 0;            // the working picture's size
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;                  // one 32-byte ORB descriptor a row
    int ownFeatures = 0;                  // the first keypoints: the picture's own, not from the views
    std::vector<cv::Point2f> trackPoints;
    std::vector<cv::Mat> pyramid;         // the working picture, then each half of the last

    // The size of a working pixel in image pixels, across and down.
    double toImageX() const { return static_cast<double>(imageWidth) / width; }
    double toImageY() const { return static_cast<double>(imageHeight) / height; }

    // Extracts everything from a grey target image. The result may hold few features (a flat
    // picture); the caller judges that.
    static TargetFeatures extract(const cv::Mat& grayImage);
    // The working picture and its pyramid for a grey target image (what a cache does not keep).
    void makePyramid(const cv::Mat& grayImage);

    // The cache file's bytes: everything but the pyramid.
    std::string serialize() const;
    // Reads a cache file's bytes back; fails for damaged bytes or other settings.
    static Result<TargetFeatures> deserialize(const std::string& bytes);

    // The target image's corners (top-left, top-right, bottom-right, bottom-left) in working
    // pixels, OpenCV's convention.
    std::array<cv::Point2f, 4> workCorners() const;
};

}  // namespace engine::ar
