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
// Handedness. The engine's world is left-handed: a camera looks along its object's +Z with +X
// to the right and +Y up, and its view space (looking down −Z) is right-handed. So every
// matrix that takes world (or anchor) points into view space has determinant −1.
//
// Target plane. An image target lies in its anchor's X–Z plane, centred at the anchor's origin,
// Y up out of the page; one unit is the target image's width. Image column u (left to right)
// runs along +X, image row v (top to bottom) along −Z (the top of the picture is at +Z): pixel
// (u, v) of a W × H target is the point ((u − W/2) / W, 0, (H/2 − v) / W). Laid out so, a
// camera above the page sees the picture the right way round, not mirrored.
//
// Poses. A tracked pose is `cameraFromTarget`: the matrix taking target-plane points into the
// camera's view space, in the engine's camera convention (the camera looks down −Z, +Y up,
// +X right). Being a map from the left-handed anchor frame into the right-handed view space,
// its rotation part has determinant −1. A pose of the computer-vision convention (x right,
// y down, z forward, a proper rotation from object points given as above) converts by
// negating y and z of the camera and the target's Y axis (fromVisionPose). The session accepts
// a pose with a proper rotation too: its Y column is then taken to point the other way
// (orientedPose), since only the plane's X and Z are seen in a picture.
//
// The default pose of a target that is reported without one (the scripted source's): the
// target faces the camera, its top up, kDefaultTargetDistance in front of it.
//
// World mode (the default). The session keeps the recognised target fixed in the world at its
// anchor and moves the main camera by the inverse pose: camera world matrix = anchor world
// matrix × inverse(cameraFromTarget). A model placed in the world stays put while the phone
// moves. With `anchorsFollowTargets`, the camera stays put and each anchor takes camera world
// matrix × cameraFromTarget instead. "Camera world matrix" is the map from view space into the
// world: the camera object's own matrix (position and rotation) × a Z flip (viewToWorld).
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>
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
    return {(u - targetWidth * 0.5f) / targetWidth, 0.0f, (targetHeight * 0.5f - v) / targetWidth};
}

// Converts a pose of the computer-vision convention (x right, y down, z forward) into the
// engine's camera convention.
inline glm::mat4 fromVisionPose(const glm::mat4& visionCameraFromTarget) {
    glm::mat4 flip(1.0f);
    flip[1][1] = -1.0f;
    flip[2][2] = -1.0f;
    glm::mat4 mirrorY(1.0f);
    mirrorY[1][1] = -1.0f;
    return flip * visionCameraFromTarget * mirrorY;
}

// A pose with its rotation's determinant −1: one with a proper rotation has its Y column
// negated (the plane's X and Z columns and the translation are kept).
inline glm::mat4 orientedPose(const glm::mat4& cameraFromTarget) {
    glm::mat4 m = cameraFromTarget;
    if (glm::determinant(glm::mat3(m)) > 0.0f) m[1] = -m[1];
    return m;
}

inline constexpr float kDefaultTargetDistance = 1.5f;

// The target facing the camera, top up, `distance` in front of it.
inline glm::mat4 facingPose(float distance = kDefaultTargetDistance) {
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(1, 0, 0, 0);  // X: right
    m[1] = glm::vec4(0, 0, 1, 0);  // Y, out of the page: towards the camera
    m[2] = glm::vec4(0, 1, 0, 0);  // Z, the picture's top: up
    m[3] = glm::vec4(0, 0, -distance, 1);
    return m;
}

// The camera object's view-to-world matrix from its own matrix, and back (the Z flip is its
// own inverse).
inline glm::mat4 viewToWorld(const glm::mat4& cameraObjectMatrix) {
    glm::mat4 flipZ(1.0f);
    flipZ[2][2] = -1.0f;
    return cameraObjectMatrix * flipZ;
}
inline glm::mat4 cameraObjectMatrix(const glm::mat4& viewToWorldMatrix) { return viewToWorld(viewToWorldMatrix); }

// World mode: the camera object's matrix that keeps the target at `anchorWorld`.
inline glm::mat4 cameraForTarget(const glm::mat4& anchorWorld, const glm::mat4& cameraFromTarget) {
    return cameraObjectMatrix(anchorWorld * glm::inverse(orientedPose(cameraFromTarget)));
}
// An anchor that follows its target: its world matrix seen from the camera object's matrix.
inline glm::mat4 anchorForCamera(const glm::mat4& cameraObject, const glm::mat4& cameraFromTarget) {
    return viewToWorld(cameraObject) * orientedPose(cameraFromTarget);
}

}  // namespace engine::ar
