/*
 * Turns an action name into a call on the concrete behaviour, and gives behaviours their access to
 * the box's model, land, animator and sound. Model, land, animator and sound controller are looked
 * up again on each call, and a missing one turns the helper into a no-op or an empty result. Timed
 * actions are coroutines: RunAlone makes one exclusive, and EatAtTree and WalkSound are the pieces
 * that behaviours share.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"

#include <algorithm>

#include "app/modules/dinosaur/DisplayDinosaurBox2.h"
#include "logicframe/audio/AudioAnimatorController.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;
using WebARLogicFrame::AudioAnimatorController;

GameNode* DisplayDinosaurBox2ControllerFather::model() const { return dinosaurBox2 ? dinosaurBox2->model.get() : nullptr; }

GameNode* DisplayDinosaurBox2ControllerFather::Land() const { return dinosaurBox2 ? dinosaurBox2->land.get() : nullptr; }

engine::Animator* DisplayDinosaurBox2ControllerFather::KLController() const {
    GameNode* m = model();
    if (!m) return nullptr;
    // An animator on the model's own object wins; the search below it is only the fallback.
    if (auto* own = m->sceneObject().getComponent<engine::Animator>()) return own;
    return m->sceneObject().getComponentInChildren<engine::Animator>(true);
}

bool DisplayDinosaurBox2ControllerFather::RunAction(const std::string& actionName) {
    using Action = void (DisplayDinosaurBox2ControllerFather::*)();
    // Pointers to virtual methods still dispatch virtually, so an entry naming the base method
    // runs the derived override.
    static const std::pair<const char*, Action> kActions[] = {
        {"AnimActionEat", &DisplayDinosaurBox2ControllerFather::AnimActionEat},
        {"AnimActionEnemy", &DisplayDinosaurBox2ControllerFather::AnimActionEnemy},
        {"AnimActionWalk", &DisplayDinosaurBox2ControllerFather::AnimActionWalk},
        {"AnimActionEnvironment", &DisplayDinosaurBox2ControllerFather::AnimActionEnvironment},
    };
    for (const auto& [name, action] : kActions) {
        if (actionName != name) continue;
        (this->*action)();
        // True means the name is known, not that something happened: "AnimActionEnemy" on a
        // behaviour without that override runs the empty base body and still returns true.
        return true;
    }
    return false;
}

float DisplayDinosaurBox2ControllerFather::Narrate(const std::string& sound, const std::string& caption) {
    AudioAnimatorController* audio = AudioAnimatorController::Instance.get();
    // Callers use this length as their timing, so 0 makes the waits built on it end at once
    // instead of blocking the action.
    return audio ? audio->PlaySoundWithMessage(sound, caption) : 0.0f;
}

void DisplayDinosaurBox2ControllerFather::PlayEffect(const std::string& effect) {
    if (AudioAnimatorController* audio = AudioAnimatorController::Instance.get()) audio->PlayEffectSound(effect);
}

void DisplayDinosaurBox2ControllerFather::SetBool(const std::string& name, bool value) {
    if (engine::Animator* a = KLController()) a->setBool(name, value);
}

void DisplayDinosaurBox2ControllerFather::SetTrigger(const std::string& name) {
    if (engine::Animator* a = KLController()) a->setTrigger(name);
}

void DisplayDinosaurBox2ControllerFather::PlayState(const std::string& state) {
    if (engine::Animator* a = KLController()) a->play(state);
}

GameNode* DisplayDinosaurBox2ControllerFather::LandPart(const std::string& path) const {
    GameNode* land = Land();
    return land ? land->require(path) : nullptr;
}

void DisplayDinosaurBox2ControllerFather::Show(const engine::Ref<GameNode>& part, bool on) {
    if (part) part->active(on);
}

void DisplayDinosaurBox2ControllerFather::RunAlone(const char* name, engine::FrameTask<> task) {
    // Stopping must come before starting, or the new task would be stopped with the old ones.
    stopAllTasks();
    startTask(name, std::move(task));
}

engine::WaitSeconds DisplayDinosaurBox2ControllerFather::Wait(float seconds) {
    // Example: a narration of 1.0 s leaves EatAtTree 1.0 - 1.4 = -0.4 s, which becomes 0 here.
    return engine::WaitSeconds{std::max(0.0, static_cast<double>(seconds))};
}

// `tree` is taken by value so that the coroutine holds its own reference across the waits.
engine::FrameTask<> DisplayDinosaurBox2ControllerFather::EatAtTree(engine::Ref<GameNode> tree, float t) {
    Show(tree, true);
    PlayState("Idle");
    co_await Wait(kEatDelay);
    SetBool("eat", true);
    // The first wait counts towards `t`: with t = 6.0, "eat" goes on at 1.4 s and stays on for 4.6
    // s.
    co_await Wait(t - kEatDelay);
    SetBool("eat", false);
    PlayState("Idle");
    Show(tree, false);
}

// The first sound plays at once, and the loop has no exit of its own: it ends when its task is
// stopped, as RunAlone does for the next action.
engine::FrameTask<> DisplayDinosaurBox2ControllerFather::WalkSound(std::string effect, float period) {
    for (;;) {
        PlayEffect(effect);
        co_await Wait(period);
    }
}

}  // namespace Com::Ostrel::App
