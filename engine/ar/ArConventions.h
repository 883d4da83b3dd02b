#pragma once
// The conventions of the AR session, fixed once here because content poses depend on them.
//
// Camera frames. A frame is width × height pixels, row 0 at the top. The screen shows it
// cover-cropped: scaled by max(screenW / width, screenH / height), centred, the overflow cut
// off (the renderer draws the camera picture exactly so).
//
// Intrinsics. The camera device has a horizontal field of view (kDefaultHorizontalFov unless
// the frame source says otherwise) across the frame's width: fx = fy = (width / 2) /
// tan(hfov / 2), the principal point at the frame's centre (width / 2, height / 2), square
// pixels, no distortion. The main camera that draws 3D over the picture takes the vertical
// field of view that the cover-crop leaves visible (mainCameraVerticalFov), so a point
// projected by the intrinsics lands on the same screen pixel as the renderer puts it.
//
// Target plane. An image target lies in its anchor's X–Z plane, centred at the anchor's origin,
// Y up out of the page; one unit is the target image's width. Image column u (left to right)
// runs along +X, image row v (top to bottom) along +Z: pixel (u, v) of a W × H target is the
// point ((u − W/2) / W, 0, (v − H/2) / W).
//
// Poses. A tracked pose is `cameraFromTarget`: the matrix taking target-plane points into the
// camera's view space, in the engine's camera convention (the camera looks down −Z, +Y up,
// +X right; the computer-vision convention x right, y down, z forward converts by negating y
// and z).
//
// World mode (the default). The session keeps the recognised target fixed in the world at its
// anchor and moves the main camera by the inverse pose: camera world matrix = anchor world
// matrix × inverse(cameraFromTarget). A model placed in the world stays put while the phone
// moves. With `anchorsFollowTargets`, the camera stays put and each anchor takes camera world
// matrix × cameraFromTarget instead.
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace engine::ar {

inline constexpr float kDefaultHorizontalFov = 60.0f;  // degrees, across the frame's width

struct CameraIntrinsics {
    float fx = 0, fy = 0;  // pixels
    float cx = 0, cy = 0;  // pixels, from the frame's top-left corner
    int width = 0, height = 0;

    static CameraIntrinsics fromFrame(int width, int height, float horizontalFovDegrees = kDefaultHorizontalFov) {
        CameraIntrinsics k;
        k.width = width;
        k.height = height;
        k.fx = k.fy = (static_cast<float>(width) * 0.5f) / std::tan(glm::radians(horizontalFovDegrees) * 0.5f);
        k.cx = static_cast<float>(width) * 0.5f;
        k.cy = static_cast<float>(height) * 0.5f;
        return k;
    }
    // The 3 × 3 camera matrix (column-major, as GLM stores it) of the computer-vision convention.
    glm::mat3 matrix() const { return glm::mat3(fx, 0, 0, 0, fy, 0, cx, cy, 1); }
    // Frame pixel of a view-space point (engine convention: in front of the camera is −Z).
    glm::vec2 project(const glm::vec3& view) const {
        return {cx + fx * (view.x / -view.z), cy - fy * (view.y / -view.z)};
    }
};

// The scale that cover-crops a width × height frame onto the screen.
inline float coverScale(int frameWidth, int frameHeight, int screenWidth, int screenHeight) {
    return std::max(static_cast<float>(screenWidth) / static_cast<float>(frameWidth),
                    static_cast<float>(screenHeight) / static_cast<float>(frameHeight));
}

// The main camera's vertical field of view (degrees) that matches the cover-cropped picture.
inline float mainCameraVerticalFov(const CameraIntrinsics& k, int screenWidth, int screenHeight) {
    const float visibleHeight = static_cast<float>(screenHeight) / coverScale(k.width, k.height, screenWidth, screenHeight);
    return glm::degrees(2.0f * std::atan((visibleHeight * 0.5f) / k.fy));
}

// The point of the target plane at pixel (u, v) of a targetWidth × targetHeight image.
inline glm::vec3 targetPlanePoint(float u, float v, float targetWidth, float targetHeight) {
    return {(u - targetWidth * 0.5f) / targetWidth, 0.0f, (v - targetHeight * 0.5f) / targetWidth};
}

// Converts a pose of the computer-vision convention (x right, y down, z forward) into the
// engine's camera convention.
inline glm::mat4 fromVisionPose(const glm::mat4& visionCameraFromTarget) {
    glm::mat4 flip(1.0f);
    flip[1][1] = -1.0f;
    flip[2][2] = -1.0f;
    return flip * visionCameraFromTarget;
}

}  // namespace engine::ar
