/*
 * Fills a bones box from its row and runs its opening. onCreate finds the layout's children and
 * makes the magnifier, so it has to run before FreshDinosaurBox, which places the trigger points,
 * sets the pictures and hands points and bones renderer to the magnifier. The length the audio
 * controller returns for the narration then decides how long the opening task waits before it sets
 * isPlayedOver.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox1.h"

#include "app/modules/dinosaur/DisplayDinosaurController.h"
#include "app/modules/dinosaur/MagnifierLens.h"
#include "engine/core/Log.h"
#include "engine/render/SpriteRenderer.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/tracker/OperationalARModel.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::AudioAnimatorController;

void DisplayDinosaurBox1::onCreate() {
    BodyMapPos = require("BodyMapPos");
    BonesMapPos = require("BonesMapPos");
    if (GameNode* holder = require("MagnifiePos")) {
        magnifier = GameNode::CreateGamePrefab<MagnifierController>(kMagnifierTemplate, holder);
        if (!magnifier) engine::Log::Error("The magnifier template \"{0}\" is not there: the bones cannot be explored", kMagnifierTemplate);
    }
}

engine::OrderedMap<std::string, glm::vec3> DisplayDinosaurBox1::triggerPoints() const {
    // Empty until FreshDinosaurBox has been given a view.
    return data ? data->triggerPoints() : engine::OrderedMap<std::string, glm::vec3>{};
}

MagnifMsgListenerBinder* DisplayDinosaurBox1::magnifMsgListenerBinder() {
    if (auto* binder = sceneObject().getComponent<MagnifMsgListenerBinder>()) return binder;
    return sceneObject().addComponent<MagnifMsgListenerBinder>();
}

void DisplayDinosaurBox1::FreshBonesPosition(const DisplayDinosaurBox1Data& view) {
    for (const auto& [point, position] : view.triggerPoints()) {
        GameNode* child = require(point);
        // A point whose child is not found is passed over, so `triggers` holds only points that
        // have a transform in this layout.
        if (!child) continue;
        child->transform().localPosition(position);
        triggers.insert_or_assign(point, engine::Ref<engine::Transform>(&child->transform()));
    }
}

void DisplayDinosaurBox1::FreshDinosaurBox(std::shared_ptr<DisplayDinosaurBox1Data> view) {
    data = std::move(view);
    // A null view still replaces the earlier one, but nothing is placed or played.
    if (!data) return;
    FreshBonesPosition(*data);
    AudioAnimatorController* audio = AudioAnimatorController::Instance.get();
    // Stays null when the layout has no bones picture, and the lens is then given null as well.
    engine::SpriteRenderer* bones = nullptr;
    if (BonesMapPos) {
        if (GameNode* map = BonesMapPos->require("BonesMap")) {
            bones = map->sceneObject().getComponent<engine::SpriteRenderer>();
            // The bones picture gets a renderer if it lacks one; the body picture further down is
            // set only where a renderer already exists.
            if (!bones) bones = map->sceneObject().addComponent<engine::SpriteRenderer>();
            if (audio) bones->sprite(audio->GiveSpriteToSpriteRender(data->image() + kBonesTextureSuffix));
        }
    }
    // The body picture, where the layout has one: the image the bones picture is named after.
    if (BodyMapPos && audio) {
        if (GameNode* map = (*BodyMapPos)["BodyMap"]) {
            if (auto* body = map->sceneObject().getComponent<engine::SpriteRenderer>()) body->sprite(audio->GiveSpriteToSpriteRender(data->image()));
        }
    }
    auto* controller = sceneObject().getComponent<DisplayDinosaurController>();
    if (!controller) controller = sceneObject().addComponent<DisplayDinosaurController>();
    controller->dinosaurBox1 = this;
    if (magnifier) {
        // FreshBonesPosition must have run by now, since it is what fills `triggers`.
        magnifier->triggerPoints = triggers;
        if (auto* lens = magnifier->sceneObject().getComponent<MagnifierLens>()) lens->bones = bones;
    }
    // Without an audio controller the length is 0, so the opening does not wait for a narration.
    const float clipTime = audio ? audio->PlaySoundWithMessage(data->soundname(), data->introtxt()) : 0.0f;
    startTask("PlayeOpeningAnimation", PlayeOpeningAnimation(clipTime));
}

// A coroutine: clipTime is taken by value, so it is kept in the task's own frame across the wait.
engine::FrameTask<> DisplayDinosaurBox1::PlayeOpeningAnimation(float clipTime) {
    if (BodyMapPos) {
        BodyMapPos->active(true);
        const std::string model = data ? data->modelname() : std::string();
        // An empty model name is allowed and logs nothing: BodyMapPos is shown with just what the
        // layout holds.
        if (!model.empty()) {
            if (auto* body = GameNode::CreateGamePrefab<GameNode>(model, BodyMapPos.get())) {
                // The touch component is added with these four switches off; its other settings
                // keep their defaults.
                auto* touch = body->sceneObject().addComponent<WebARLogicFrame::OperationalARModel>();
                touch->isOpenFresh = false;
                touch->isOpenScale = false;
                touch->isOpenRotateX = false;
                touch->isOpenRotateWorldY = false;
            } else {
                engine::Log::Error("The body model template \"{0}\" is not there", model);
            }
        }
    }
    co_await engine::WaitSeconds{clipTime};
    isPlayedOver = true;
    // The controller is looked up again because the one found before the wait may be gone by now.
    if (AudioAnimatorController* audio = AudioAnimatorController::Instance.get()) audio->PlayVoiceOverSound(kExploreSound);
}

}  // namespace Com::Ostrel::App
