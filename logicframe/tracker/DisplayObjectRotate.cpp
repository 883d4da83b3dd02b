/*
 * Turns the object from the live touch state, taking the drag event only as the moment to look,
 * and tweens it back to the angles captured on the first frame.
 */
#include "logicframe/tracker/DisplayObjectRotate.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/runtime/Tween.h"
#include "engine/ui/BoxCollider.h"

namespace Com::Ostrel::WebARLogicFrame {

void DisplayObjectRotate::onFirstFrame() { startRotate = transform().localEulerAngles(); }

void DisplayObjectRotate::OnDrag(engine::PointerEventData&) {
    if (!canRotate || !engine::Input::hasCurrent()) return;
    const engine::Input& input = engine::Input::current();
    if (input.touchCount() != 1) return;
    const engine::Touch& touch = input.getTouch(0);
    if (touch.phase != engine::TouchPhase::Moved) return;
    const float step = engine::Time::deltaTime() * rotateSpeed;
    engine::Transform& t = transform();
    // Multiplying from the left turns about the world axes, and the next line builds on the
    // rotation written here, so a diagonal drag gets both turns. With rotateSpeed 10, a 0.02 s
    // frame and 5 pixels, each is 1 degree.
    if (canXset) t.rotation(engine::eulerToQuat({-touch.deltaPosition.y * step, 0.0f, 0.0f}) * t.rotation());
    if (canYset) t.rotation(engine::eulerToQuat({0.0f, touch.deltaPosition.x * step, 0.0f}) * t.rotation());
}

void DisplayObjectRotate::BackToStartAngle() {
    // With the collider off, no new drag competes with the tween.
    OpenCollider(false);
    engine::Tweens::localRotate(transform(), startRotate, 1.0f).ease(engine::Ease::Linear);
}

void DisplayObjectRotate::OpenCollider(bool open) {
    if (auto* collider = sceneObject().getComponent<engine::BoxCollider>()) collider->enabled(open);
}

}  // namespace Com::Ostrel::WebARLogicFrame
