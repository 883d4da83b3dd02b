/*
 * Makes the 8-bit grey pictures the tracker works on; files pass through the same conversion as
 * camera frames, so both get the same grey weights.
 */
#include "engine/ar/GrayImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "engine/ar/ArImage.h"

namespace engine::ar {

cv::Mat GrayImage::of(const CameraFrame& frame) {
    cv::Mat gray;
    // Wraps the frame's bytes without copying, so rows must be packed at four bytes a pixel; the
    // cast is harmless as cvtColor only reads them.
    const cv::Mat rgba(frame.height, frame.width, CV_8UC4, const_cast<std::uint8_t*>(frame.rgba.data()));
    cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
    return gray;
}

Result<cv::Mat> GrayImage::load(const std::filesystem::path& file) {
    auto frame = ArImage::loadRgba(file);
    if (!frame) return frame.error();
    return of(*frame);
}

cv::Matx23d GrayImage::turnWhole(cv::Size size, double degrees, cv::Size& canvas) {
    cv::Matx23d turn = cv::getRotationMatrix2D(cv::Point2f(0, 0), degrees, 1.0);
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (const cv::Point2d c : {cv::Point2d(0, 0), cv::Point2d(size.width, 0), cv::Point2d(size.width, size.height),
                                cv::Point2d(0, size.height)}) {
        const cv::Vec2d q = turn * cv::Vec3d(c.x, c.y, 1);
        minX = std::min(minX, q[0]), maxX = std::max(maxX, q[0]);
        minY = std::min(minY, q[1]), maxY = std::max(maxY, q[1]);
    }
    // Moves the smallest corner to zero, as turning about the origin leaves some negative: 100 by
    // 50 turned 30 degrees spans y -50 to 43.3, giving a 112 by 94 canvas.
    turn(0, 2) -= minX;
    turn(1, 2) -= minY;
    canvas = cv::Size(static_cast<int>(std::ceil(maxX - minX)), static_cast<int>(std::ceil(maxY - minY)));
    return turn;
}

}  // namespace engine::ar
