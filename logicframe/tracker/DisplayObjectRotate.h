#pragma once
// Turns its object while the child drags it (the object needs a collider to receive drags):
// a drag with one finger moving turns it about the world right axis by the vertical movement
// and about the world up axis by the horizontal one, both in one step, by rotateSpeed degrees
// a pixel a second. Placed on objects inside model templates; BackToStartAngle and
// OpenCollider are for templates and animations to call.
#include <glm/vec3.hpp>

#include "clientframe/node/GameNode.h"
#include "engine/ui/PointerHandlers.h"

namespace Com::Ostrel::WebARLogicFrame {

class DisplayObjectRotate : public OstrelClientFrame::GameNode, public engine::DragHandler {
public:
    // Degrees a pixel a second (the template sets it).
    float rotateSpeed = 0.0f;
    // Local Euler angles at the first frame.
    glm::vec3 startRotate{0.0f};
    bool canRotate = true;
    // Horizontal drags turn about the world up axis.
    bool canYset = true;
    // Vertical drags turn about the world right axis.
    bool canXset = true;

    // The drag notification; the event itself is not read, the touch screen is.
    void OnDrag(engine::PointerEventData& eventData);
    void onDrag(engine::PointerEventData& eventData) override { OnDrag(eventData); }
    // Switches the collider off, then turns back to startRotate over 1 second (linear, the
    // shortest way). The collider stays off until OpenCollider(true).
    void BackToStartAngle();
    // Switches the object's collider on or off (nothing without one).
    void OpenCollider(bool open);

protected:
    void onFirstFrame() override;
};

}  // namespace Com::Ostrel::WebARLogicFrame
