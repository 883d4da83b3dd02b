#pragma once
// What every capture component of a colouring page has: the screen taken into a texture at the
// end of a frame and handed, with the page's corners and the camera's view-projection matrix,
// to the colour material, whose shader then paints each point of the model with the pixel where
// the page point its texture coordinates name appeared on the screen. The variants
// (AirPlaneScreenShot, DinosaurScreenShot, OceanScreenShot for the three lines of pages,
// ScreenShotAssignment inside a template) say which parts take the material and what follows.
//
// SaveTexture, at the end of the frame after all of its drawing:
//   1. the page's corners from Plane and its parent, with the component's factors (PageCorners);
//   2. on ColorMat: "_Uvpoint1" = (top-left, 1), "_Uvpoint2" = (bottom-left, 1), "_Uvpoint3" =
//      (top-right, 1), "_Uvpoint4" = (bottom-right, 1), and "_VP" = G · V, V the main camera's
//      world-to-camera matrix and G its projection as the screen is drawn (the renderer draws the
//      screen in the graphics device's own conventions, so G is the camera's projection matrix);
//   3. the screen's pixels (0, 0, ScreenWeight, ScreenHeight) read once into TextureShot (24-bit
//      RGB, no mipmaps, made once and kept) and uploaded; TextureShot becomes ColorMat's main
//      texture;
//   4. the variant's steps (afterCapture).
// A screen that changed size since set-up (a window resized) gets TextureShot made anew at the
// new size (logged) instead of a read past its edge. Without a main camera, a page, the colour
// material or a renderer the capture is logged and nothing changes.
//
// Taps: every object of Bodys gets an EventHandler whose press plays the state of Model_Anim
// named after the pressed object (mDownHandler); the taps work from set-up on, before the
// capture too.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientframe/node/GameNode.h"
#include "engine/anim/Animator.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace Com::Ostrel::App {

class ColouringCapture : public OstrelClientFrame::GameNode {
public:
    // The scan frame (deactivated when the capture starts).
    engine::Ref<engine::SceneObject> Plane;
    // The transparent material (kept for the set-up's owner; the capture does not use it) and
    // the colour material (the shared "Color").
    std::shared_ptr<engine::Material> TransMat;
    std::shared_ptr<engine::Material> ColorMat;
    engine::Ref<engine::Animator> Model_Anim;
    // The tappable parts.
    std::vector<engine::Ref<engine::SceneObject>> Bodys;
    // Played once after the capture, on audioSource.
    std::shared_ptr<engine::AudioClip> ScanClip;
    engine::Ref<engine::AudioSource> audioSource;
    // The screen's size when set up, and the screenshot of that size.
    std::int32_t ScreenWeight = 0;
    std::int32_t ScreenHeight = 0;
    std::shared_ptr<engine::Texture> TextureShot;
    // The page when captured.
    glm::vec3 TopLeft_Plane_W{0.0f}, BottomLeft_Plane_W{0.0f}, TopRight_Plane_W{0.0f}, BottomRight_Plane_W{0.0f};
    glm::vec2 PlaneWH{0.0f};

    // Starts SaveTexture, then deactivates Plane; both within this frame, before it is drawn,
    // so the capture does not show the frame.
    void ScreenShotFunction();
    // Plays the state of Model_Anim named after the pressed object.
    void mDownHandler(engine::SceneObject* object);

protected:
    explicit ColouringCapture(glm::vec2 pageFactors) : pageFactors_(pageFactors) {}

    // Appends mDownHandler to the EventHandler of every object in Bodys, in order.
    void wireBodys();
    // Takes the screen's size and makes TextureShot of it.
    void makeTextureShot();
    // The variant's steps once TextureShot is on the colour material.
    virtual void afterCapture() = 0;

    // The colour material on the skinned mesh of `part` (or the mesh it draws otherwise;
    // logged when it draws none).
    void colour(engine::SceneObject* part) const;
    // ScanClip once on `source` (nothing without either).
    void playOnce(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip) const;

private:
    engine::FrameTask<> SaveTexture();
    bool takeScreen();

    glm::vec2 pageFactors_;
};

}  // namespace Com::Ostrel::App
