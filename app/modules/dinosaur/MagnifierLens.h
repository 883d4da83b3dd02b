#pragma once
// The lens of the magnifier: it shows the bones picture (on the layer the main camera hides)
// inside the lens and nowhere else, magnified `zoom` times about the lens centre.
//
// Its camera ("LensCamera", a child of the magnifier) takes the main camera's pose and field
// of view every frame and draws only the bones layer, after the main camera. The bones
// picture draws with the reveal shader ("Unlit/Reveal"), its lens set each frame to where the
// line from the camera through the lens centre meets the picture, with the lens's radius as
// it appears on the picture from there. Refresh() is run by the magnifier once it has moved.
#include "clientframe/node/GameNode.h"
#include "engine/core/Ref.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Camera.h"

namespace Com::Ostrel::App {

class MagnifierLens : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kLensCamera = "LensCamera";
    static constexpr const char* kRevealShader = "Unlit/Reveal";

    // The revealed picture (the box's "BonesMap"); nothing is revealed without one.
    engine::Ref<engine::SpriteRenderer> bones;
    // The lens's radius at the magnifier's scale 1, its magnification and the part of the
    // radius its edge fades over.
    float radius = 0.12f;
    float zoom = 1.6f;
    float edge = 0.12f;

    void Refresh();

protected:
    void onCreate() override;
    void onFrame() override;

private:
    engine::Ref<engine::Camera> lensCamera_;
};

}  // namespace Com::Ostrel::App
