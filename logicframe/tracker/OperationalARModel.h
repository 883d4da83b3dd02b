#pragma once
// Lets a child handle a shown model with the fingers, reading the touch screen each frame:
//   - one finger moving turns it: a mostly horizontal drag about the vertical axis, a mostly
//     vertical one about the right axis (rotateSpeed degrees a pixel, per frame, not scaled by
//     frame time); a drag exactly as wide as high turns nothing;
//   - two fingers scale it: the change in their distance (pixels) times scaleSpeed is added to
//     all three axes of the local scale, kept only while the x scale stays within
//     [minScale, maxScale] times the starting x scale;
//   - from 3 seconds after its first frame on, whenever no finger is down, it glides back to
//     the pose it had at its first frame (lerpSpeed of the way a second).
// Users switch features off by clearing the flags right after adding the component.
//
// The pinch measures from the two touches stored in the previous two-finger frame. When two
// fingers are down before any were stored (they were already down at the model's first frame,
// say), the frame counts as the pinch's start: the touches are stored and nothing scales, so
// the first pinch never jumps.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <optional>

#include "clientframe/node/GameNode.h"
#include "engine/input/Input.h"

namespace Com::Ostrel::WebARLogicFrame {

class OperationalARModel : public OstrelClientFrame::GameNode {
public:
    // The touches of the previous two-finger frame; empty until one was stored.
    std::optional<engine::Touch> oldTouch1;
    std::optional<engine::Touch> oldTouch2;
    // World rotation and local scale at the first frame (all zero until then).
    glm::quat initAngle{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 initScale{0.0f};
    float lerpSpeed = 2.0f;
    float rotateSpeed = 0.4f;
    float scaleSpeed = 0.005f;
    float minScale = 0.7f;
    float maxScale = 1.8f;
    bool isOpenFresh = true;
    bool isOpenScale = true;
    bool isOpenRotate = true;
    bool isOpenRotateX = true;
    bool isOpenRotateY = true;
    bool isOpenRotateWorldX = true;
    bool isOpenRotateWorldY = true;
    // Seconds since the first frame; never reset.
    float time = 0.0f;

    void SetTouchScale(float min, float max) {
        minScale = min;
        maxScale = max;
    }

    void TouchRotate();
    void TouchScale();
    void FreshInitialState();
    void BackInitialState();

protected:
    void onFirstFrame() override;
    void onFrame() override;

private:
    // Turns by Euler degrees about the world axes or about the object's own.
    void rotate(const glm::vec3& degrees, bool world);
};

}  // namespace Com::Ostrel::WebARLogicFrame
