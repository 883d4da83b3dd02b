#pragma once
// Grey pictures for the image tracker's vision work (OpenCV): one 8-bit channel, row 0 at the top.
#include <opencv2/core.hpp>

#include <filesystem>

#include "engine/ar/TrackingBackend.h"
#include "engine/core/Result.h"

namespace engine::ar {

class GrayImage {
public:
    // The grey picture of an RGBA frame (its pixels are copied).
    static cv::Mat of(const CameraFrame& frame);
    // An image file read, checked, decoded and turned grey (ArImage::loadRgba); the error names the file.
    static Result<cv::Mat> load(const std::filesystem::path& file);
    // The turn of a picture of `size` by `degrees` (as cv::getRotationMatrix2D turns) shifted so
    // that the whole turned picture lies in `canvas`, which it sets.
    static cv::Matx23d turnWhole(cv::Size size, double degrees, cv::Size& canvas);
};

}  // namespace engine::ar
