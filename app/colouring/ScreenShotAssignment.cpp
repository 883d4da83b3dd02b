/*
 * Runs a capture whose behaviour is picked by a tag in its own hierarchy instead of by a subclass.
 * The creation and first-frame hooks prepare taps, texture and audio sources, and afterCapture
 * later uses them. The tag is read afresh through lineTag each time, so the first frame and the
 * capture each see its value at that moment. An unknown tag still reaches the narration and
 * animation at the end.
 */
#include "app/colouring/ScreenShotAssignment.h"

#include "app/colouring/PageCorners.h"
#include "engine/core/Log.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::App {

namespace {

// The reference is taken by value because the coroutine outlives the call that starts it. It is
// asked again after the wait, so an object that has gone by then is skipped.
engine::FrameTask<> destroyLater(engine::Ref<engine::SceneObject> object, double seconds) {
    co_await engine::WaitSeconds{seconds};
    if (engine::SceneObject* o = object.get()) engine::destroy(o);
}

// False also when the part has no skinned mesh or no material.
bool wearsColour(const engine::SceneObject& part) {
    const auto* skin = part.getComponent<engine::SkinnedMeshRenderer>();
    const auto material = skin ? skin->sharedMaterial() : nullptr;
    return material && (material->name() == "Color" || material->name() == "Color (Instance)");
}

}  // namespace

ScreenShotAssignment::ScreenShotAssignment() : ColouringCapture(PageCorners::kAssignmentFactors) {}

void ScreenShotAssignment::onCreate() { wireBodys(); }

void ScreenShotAssignment::onEnable() {
    engine::SceneObject* model = Model_Te.get();
    // Before the model is coloured, enabling leaves Environment as it is; afterCapture shows it
    // for the Dinosaur tag.
    if (!model || !wearsColour(*model)) return;
    if (engine::SceneObject* environment = Environment.get()) environment->setActive(true);
}

void ScreenShotAssignment::onFirstFrame() {
    makeTextureShot();
    audioSource = sceneObject().getComponent<engine::AudioSource>();
    const std::string tag = lineTag();
    // For other tags, or without Model_Anim, airAudioSource keeps the value it already had.
    if ((tag == "Ocean" || tag == "AirPlane") && Model_Anim) {
        airAudioSource = Model_Anim->sceneObject().getComponent<engine::AudioSource>();
    }
}

std::string ScreenShotAssignment::lineTag() const {
    // Index 1 is the second child, so at least two are needed. The empty string returned otherwise
    // matches none of the tags compared here.
    engine::SceneObject* child = sceneObject().childCount() > 1 ? sceneObject().childAt(1) : nullptr;
    return child ? child->tag() : std::string();
}

void ScreenShotAssignment::playAirClip() {
    // An empty list and an empty first entry are treated alike; later entries are not used.
    if (AirClips.empty() || !AirClips.front()) {
        engine::Log::Warning("\"{0}\" has no clip in AirClips: its capture plays no sound of the line", name());
        return;
    }
    playOnce(airAudioSource.get(), AirClips.front());
}

void ScreenShotAssignment::afterCapture() {
    const std::string tag = lineTag();
    if (tag == "Dinosaur") {
        colour(Model_Te.get());
        if (engine::SceneObject* environment = Environment.get()) environment->setActive(true);
        // Without a running engine the template stays null and ends in the same error log as a
        // failed instantiation.
        auto splash = engine::Engine::hasCurrent() ? engine::Engine::current().builtin().loadTemplate(kSplashName) : nullptr;
        if (engine::SceneObject* o = splash ? splash->instantiate() : nullptr) {
            o->transform().position(glm::vec3(0.0f));
            o->transform().rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            // The splash carries its own node to run the timer, which removes the whole object
            // after kSplashSeconds.
            o->addComponent<OstrelClientFrame::GameNode>()->startTask(destroyLater(engine::Ref<engine::SceneObject>(o), kSplashSeconds));
        } else {
            engine::Log::Error("The built-in effect \"{0}\" cannot be made", kSplashName);
        }
    } else if (tag == "Ocean" || tag == "AirPlane") {
        for (const auto& part : Models_Te) colour(part.get());
        if (tag == "Ocean") {
            for (const auto& part : Models_Open) {
                if (engine::SceneObject* o = part.get()) o->setActive(true);
            }
        }
        playAirClip();
    }
    // Reached for every tag, after any clip of the line has been requested.
    playOnce(audioSource.get(), ScanClip);
    if (engine::Animator* animator = Model_Anim.get()) animator->play("ready");
}

}  // namespace Com::Ostrel::App
