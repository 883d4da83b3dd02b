/*
 * Turns RGBA camera frames and image files into gray matrices through one shared conversion.
 */
#include "engine/ar/GrayImage.h"

#include <opencv2/imgproc.hpp>

#include "engine/ar/ArImage.h"

namespace engine::ar {

cv::Mat GrayImage::of(const CameraFrame& frame) {
    cv::Mat gray;
    // A view without a copy, only read from; the gray result has its own memory and outlives the
    // frame.
    const cv::Mat rgba(frame.height, frame.width, CV_8UC4, const_cast<std::uint8_t*>(frame.rgba.data()));
    cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
    return gray;
}

Result<cv::Mat> GrayImage::load(const std::filesystem::path& file) {
    auto frame = ArImage::loadRgba(file);
    if (!frame) return frame.error();
    return of(*frame);
}

}  // namespace engine::ar
