/*
 * Runs three steps a frame on one transform: the one-finger turn, the pinch, then the glide back
 * to the pose captured on the first frame. The turn and the pinch exclude each other by finger
 * count, and the glide waits until no finger is down.
 */
#include "logicframe/tracker/OperationalARModel.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::WebARLogicFrame {

void OperationalARModel::onFirstFrame() {
    initAngle = transform().rotation();
    initScale = transform().localScale();
}

void OperationalARModel::onFrame() {
    TouchRotate();
    TouchScale();
    time += engine::Time::deltaTime();
    if (time >= 3.0f) FreshInitialState();
}

void OperationalARModel::rotate(const glm::vec3& degrees, bool world) {
    engine::Transform& t = transform();
    const glm::quat turn = engine::eulerToQuat(degrees);
    // A world turn multiplies from the left, a turn about the object's own axes from the right.
    if (world) t.rotation(turn * t.rotation());
    else t.localRotation(t.localRotation() * turn);
}

void OperationalARModel::TouchRotate() {
    if (!isOpenRotate || !engine::Input::hasCurrent()) return;
    const engine::Input& input = engine::Input::current();
    if (input.touchCount() != 1) return;
    const engine::Touch& touch = input.getTouch(0);
    if (touch.phase != engine::TouchPhase::Moved) return;
    const float dx = touch.deltaPosition.x;
    const float dy = touch.deltaPosition.y;
    // The strict comparisons let at most one turn through. With dx 10, dy 4 and rotateSpeed 0.4
    // this one gives -4 degrees.
    if (isOpenRotateY && std::abs(dy) < std::abs(dx)) rotate({0.0f, -dx * rotateSpeed, 0.0f}, isOpenRotateWorldY);
    if (isOpenRotateX && std::abs(dy) > std::abs(dx)) rotate({dy * rotateSpeed, 0.0f, 0.0f}, isOpenRotateWorldX);
}

void OperationalARModel::TouchScale() {
    if (!isOpenScale || !engine::Input::hasCurrent()) return;
    const engine::Input& input = engine::Input::current();
    if (input.touchCount() < 2) return;
    const engine::Touch& t1 = input.getTouch(0);
    const engine::Touch& t2 = input.getTouch(1);
    // A newly landed second finger restarts the pinch; otherwise its distance would be compared
    // with touches left from an earlier one.
    if (t2.phase == engine::TouchPhase::Began || !oldTouch1 || !oldTouch2) {
        oldTouch1 = t1;
        oldTouch2 = t2;
        return;
    }
    const float oldDistance = glm::distance(oldTouch1->position, oldTouch2->position);
    const float newDistance = glm::distance(t1.position, t2.position);
    const float offset = (newDistance - oldDistance) * scaleSpeed;
    const glm::vec3 candidate = transform().localScale() + glm::vec3(offset);
    // A step out of range is dropped, not clamped: from 1.7 with a limit of 1.8, adding 0.2 leaves
    // 1.7.
    if (candidate.x >= initScale.x * minScale && candidate.x <= initScale.x * maxScale) transform().localScale(candidate);
    oldTouch1 = t1;
    oldTouch2 = t2;
}

void OperationalARModel::FreshInitialState() {
    if (!isOpenFresh) return;
    if (engine::Input::hasCurrent() && engine::Input::current().touchCount() > 0) return;
    BackInitialState();
}

void OperationalARModel::BackInitialState() {
    // A 0.02 s frame at lerpSpeed 2 covers 0.04 of the remaining way, so the glide slows as it
    // nears; the clamp stops a long frame from overshooting.
    const float t = std::clamp(engine::Time::deltaTime() * lerpSpeed, 0.0f, 1.0f);
    engine::Transform& tr = transform();
    tr.localScale(tr.localScale() + (initScale - tr.localScale()) * t);
    tr.rotation(glm::slerp(tr.rotation(), initAngle, t));
}

}  // namespace Com::Ostrel::WebARLogicFrame
