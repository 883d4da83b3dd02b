#include "engine/ar/TargetPose.h"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace engine::ar {

namespace {

// The target image's corners in the target plane, image order (for project()).
std::array<glm::vec3, 4> planeCorners(float w, float h, float scale) {
    return {targetPlanePoint(0, 0, w, h) * scale, targetPlanePoint(w, 0, w, h) * scale,
            targetPlanePoint(w, h, w, h) * scale, targetPlanePoint(0, h, w, h) * scale};
}

}  // namespace

std::optional<glm::mat4> TargetPose::fromCorners(const Corners& corners, float targetWidth, float targetHeight,
                                                 const CameraIntrinsics& k, float scale) {
    if (!(targetWidth > 0 && targetHeight > 0 && k.fx > 0 && k.fy > 0 && scale > 0)) return std::nullopt;
    for (const auto& c : corners) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    }
    // Solved in the page's own frame, in the computer-vision convention: a along the image's
    // rows, b down its columns, c into the page (a proper frame; the page is c = 0).
    const float w = targetWidth, h = targetHeight;
    const std::array<cv::Point3d, 4> page{cv::Point3d(-0.5 * scale, -0.5 * h / w * scale, 0),
                                          cv::Point3d(0.5 * scale, -0.5 * h / w * scale, 0),
                                          cv::Point3d(0.5 * scale, 0.5 * h / w * scale, 0),
                                          cv::Point3d(-0.5 * scale, 0.5 * h / w * scale, 0)};
    std::vector<cv::Point3d> object(page.begin(), page.end());
    std::vector<cv::Point2d> image;
    for (const auto& c : corners) image.emplace_back(c.x, c.y);
    const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
    cv::Vec3d rvec, tvec;
    try {
        if (!cv::solvePnP(object, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    if (!(tvec[2] > 0) || !std::isfinite(tvec[0]) || !std::isfinite(tvec[1])) return std::nullopt;
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // Target plane into the page frame: X is a, the picture's top (+Z) is up the page (-b), and
    // Y, out of the page towards whoever looks at it, is -c. A mirror: the pose comes out with
    // determinant -1, as the engine's left-handed world has it.
    const cv::Matx33d pageFromPlane(1, 0, 0, 0, 0, -1, 0, -1, 0);
    // The engine's view space from the vision camera's: y and z negated.
    const cv::Matx33d viewFromVision(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const cv::Matx33d rot = viewFromVision * r * pageFromPlane;
    const cv::Vec3d t = viewFromVision * tvec;
    glm::mat4 pose(1.0f);
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) pose[c][row] = static_cast<float>(rot(row, c));
        pose[3][c] = static_cast<float>(t[c]);
    }
    return pose;
}

TargetPose::Corners TargetPose::project(const glm::mat4& cameraFromTarget, float targetWidth, float targetHeight,
                                        const CameraIntrinsics& k, float scale) {
    Corners out;
    const auto pts = planeCorners(targetWidth, targetHeight, scale);
    for (std::size_t i = 0; i < 4; ++i) out[i] = k.project(glm::vec3(cameraFromTarget * glm::vec4(pts[i], 1.0f)));
    return out;
}

}  // namespace engine::ar
