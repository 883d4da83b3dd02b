/*
 * Moves the magnifier over whatever the camera looks at and reports the trigger points it comes
 * near. A glide brings it to the view centre first, and its completion turns on the following that
 * onFrame then carries out. Both take their destination from the same ray cast and height rule,
 * and both speak to the rest of the module through MagnifMsgListener.
 */
#include "app/modules/dinosaur/MagnifierController.h"

#include <glm/geometric.hpp>

#include "app/modules/dinosaur/MagnifMsgListener.h"
#include "app/modules/dinosaur/MagnifierLens.h"
#include "app/modules/dinosaur/MagnifierTriggerName.h"
#include "engine/scene/Camera.h"
#include "engine/ui/BoxCollider.h"

namespace Com::Ostrel::App {

void MagnifierController::onCreate() {
    glm::vec3 p = transform().localPosition();
    p.y = kHeight;
    transform().localPosition(p);
}

void MagnifierController::onDestroy() { glide_.kill(); }

std::optional<glm::vec3> MagnifierController::viewCentre() {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return std::nullopt;
    engine::Ray ray;
    ray.origin = camera->transform().position();
    ray.direction = glm::normalize(camera->transform().forward());
    const auto hit = engine::BoxCollider::raycastAll(ray, kRayLength);
    if (!hit) return std::nullopt;
    return hit->point;
}

// The height is replaced after the conversion to the parent's space, so kHeight is measured along
// the parent's y axis and not the world's.
glm::vec3 MagnifierController::atHeight(const glm::vec3& world) const {
    const engine::Transform* parent = transform().parent();
    glm::vec3 local = parent ? parent->inverseTransformPoint(world) : world;
    local.y = kHeight;
    return local;
}

void MagnifierController::MoveToImageTargetCenter() {
    const auto hit = viewCentre();
    if (!hit) return;
    // A glide still running would fight the new one over the same position, and its completion
    // would send a second MoveEnd.
    glide_.kill();
    engine::Ref<MagnifierController> self(this);
    glide_ = engine::Tweens::localMove(transform(), atHeight(*hit), kGlideSeconds).onComplete([self] {
        if (!self) return;
        MagnifMsgListener::Instance().DispatchEvent(MagnifCode::Magnif_CODE_MoveEnd);
        self->isFollow = true;
    });
}

void MagnifierController::onFrame() {
    if (isFollow) {
        if (const auto hit = viewCentre()) transform().localPosition(atHeight(*hit));
        CheckTriggerPoints();
    }
    // Refreshed after the move, so the lens is computed from this frame's position and not the
    // last one's.
    if (auto* lens = sceneObject().getComponent<MagnifierLens>()) lens->Refresh();
}

void MagnifierController::CheckTriggerPoints() {
    const glm::vec3 at = transform().position();
    for (const auto& [name, point] : triggerPoints) {
        if (!point) continue;
        if (glm::distance(at, point->position()) < kTriggerDistance && currentTrigger != name) {
            currentTrigger = name;
            // The message carries only a code, so the name must be in place before it is
            // dispatched for listeners to read.
            MagnifierTriggerName::triggerName = name;
            MagnifMsgListener::Instance().DispatchEvent(MagnifCode::Magnif_CODE_POINT);
        }
    }
}

}  // namespace Com::Ostrel::App
