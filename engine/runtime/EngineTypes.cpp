#include "engine/runtime/EngineTypes.h"

#include "engine/anim/Animator.h"
#include "engine/ar/ArTypes.h"
#include "engine/core/RectTransform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Camera.h"
#include "engine/ui/UiTypes.h"

namespace engine {

void registerEngineTypes() {
    auto& r = TypeRegistry::instance();
    r.component<Transform>("Transform");
    r.component<RectTransform, Transform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchoredPosition)
        .field("sizeDelta", &RectTransform::sizeDelta);
    registerUiTypes(r);
    r.component<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane);
    r.component<Animator>("Animator").field("speed", &Animator::speed);
    ar::registerArTypes(r);
}

}  // namespace engine
