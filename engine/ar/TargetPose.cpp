#include "engine/ar/TargetPose.h"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace engine::ar {

namespace {

// The target image's corners in the target plane, image order.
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
    // Solved in the page's own frame (x along the image's rows, y down its columns, z into the
    // page, so the page is z = 0), in the computer-vision camera convention.
    std::vector<cv::Point3d> object;
    for (const auto& p : planeCorners(targetWidth, targetHeight, scale)) object.emplace_back(p.x, p.z, -p.y);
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
    // Page frame from target plane: (x, y, z) of the plane is (x, z, -y) of the page.
    const cv::Matx33d pageFromPlane(1, 0, 0, 0, 0, 1, 0, -1, 0);
    const cv::Matx33d rot = r * pageFromPlane;
    glm::mat4 vision(1.0f);
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) vision[c][row] = static_cast<float>(rot(row, c));
        vision[3][c] = static_cast<float>(tvec[c]);
    }
    return fromVisionPose(vision);
}

TargetPose::Corners TargetPose::project(const glm::mat4& cameraFromTarget, float targetWidth, float targetHeight,
                                        const CameraIntrinsics& k, float scale) {
    Corners out;
    const auto pts = planeCorners(targetWidth, targetHeight, scale);
    for (std::size_t i = 0; i < 4; ++i) out[i] = k.project(glm::vec3(cameraFromTarget * glm::vec4(pts[i], 1.0f)));
    return out;
}

}  // namespace engine::ar
