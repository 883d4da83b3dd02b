/*
 * Fills the type registry with the engine's built-in components, giving it a name for the classes
 * and for the fields to be reached by name. The Engine constructor runs this before it builds any
 * service; the UI, render and AR areas add their own types through the calls in between.
 */
#include "engine/runtime/EngineTypes.h"

#include "engine/anim/Animator.h"
#include "engine/ar/ArTypes.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/RectTransform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/Camera.h"
#include "engine/ui/UiTypes.h"

namespace engine {

// Runs again for every Engine that is constructed, on the same registry, so each registration must
// bear being repeated. The names are plain strings, independent of the C++ members: renaming a
// member leaves its registered name as it was.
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
        .field("farClipPlane", &Camera::farClipPlane)
        .field("cullingMask", &Camera::cullingMask)
        .field("depth", &Camera::depth);
    registerRenderTypes(r);
    r.component<Animator>("Animator").field("speed", &Animator::speed);
    ar::registerArTypes(r);
    r.component<Animator>("Animator")
        .field("speed", &Animator::speed)
        .field("clips", &Animator::clips)
        .property(
            "controller", [](const Animator* a) { return a->controller(); },
            [](Animator* a, std::shared_ptr<AnimatorController> c) { a->controller(std::move(c)); });
    // The clip sits behind a getter and a setter, so it is registered as a property and setting it
    // by name goes through AudioSource::clip(); the rest are registered as member pointers.
    r.component<AudioSource>("AudioSource")
        .property(
            "clip", [](const AudioSource* s) { return s->clip(); },
            [](AudioSource* s, std::shared_ptr<AudioClip> c) { s->clip(std::move(c)); })
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .field("rolloffMode", &AudioSource::rolloffMode)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .field("priority", &AudioSource::priority);
}

}  // namespace engine
