/*
 * Switches between two scenes of one land: eating and environment go through showLand1, while the
 * fight hides the model and plays two separate animated figures on the second land. Each action
 * runs through RunAlone, so a new one can cut the fight at any wait. For that reason each action
 * sets up its own scene at the start and does not rely on the previous one having finished.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2SJL.h"

namespace Com::Ostrel::App {

using OstrelClientFrame::GameNode;

namespace {

// Looks only on the part itself, not below it as KLController does.
engine::Animator* animatorOf(const engine::Ref<GameNode>& part) {
    return part ? part->sceneObject().getComponent<engine::Animator>() : nullptr;
}

void trigger(engine::Animator* animator, const char* name) {
    if (animator) animator->setTrigger(name);
}

}  // namespace

void DisplayDinosaurBox2SJL::onFirstFrame() {
    Land1 = LandPart("Land1");
    Land2 = LandPart("Land2");
    Tree = LandPart("Land1/Tree");
    Plant = LandPart("Land1/Plant");
    SJLHit = LandPart("Land2/SJLHit");
    BWL_Hit = LandPart("Land2/BWL_Hit");
}

void DisplayDinosaurBox2SJL::showLand1() {
    Show(Land1, true);
    // Enemy hides the model, so coming back must show it again.
    if (GameNode* m = model()) m->active(true);
    Show(Land2, false);
}

void DisplayDinosaurBox2SJL::AnimActionEat() { RunAlone("Eat", Eat()); }

void DisplayDinosaurBox2SJL::AnimActionEnvironment() { RunAlone("Environment", Environment()); }

void DisplayDinosaurBox2SJL::AnimActionEnemy() { RunAlone("Enemy", Enemy()); }

engine::FrameTask<> DisplayDinosaurBox2SJL::Eat() {
    showLand1();
    const float t = Narrate("Audio_SJL_EatIntro", "#Dinosaur_SJL_EatIntro");
    co_await EatAtTree(Tree, t);
}

engine::FrameTask<> DisplayDinosaurBox2SJL::Environment() {
    showLand1();
    Show(Plant, true);
    Narrate("Audio_SJL_EnvirIntro", "#Dinosaur_SJL_EnvirIntro");
    // Without a co_await the body would not be a coroutine and could not return its FrameTask;
    // nothing is left to do after it.
    co_await engine::NextFrame{};
}

engine::FrameTask<> DisplayDinosaurBox2SJL::Enemy() {
    Narrate("Audio_SJL_EnemyIntro", "#Dinosaur_SJL_EnemyIntro");
    engine::Ref<engine::Animator> sjl(animatorOf(SJLHit));
    engine::Ref<engine::Animator> bwl(animatorOf(BWL_Hit));
    // Hidden first, because a replay or a cut fight can leave them active, and showing an active
    // part would not restart it.
    Show(BWL_Hit, false);
    Show(SJLHit, false);
    Show(Land1, false);
    if (GameNode* m = model()) m->active(false);
    Show(Land2, true);
    // Shown again, both start from their first state.
    Show(BWL_Hit, true);
    Show(SJLHit, true);
    trigger(bwl.get(), "start");
    PlayEffect("Effect_BWL_Growl");
    // The waits add up from the growl at 0: "hit" at 7.2 s, "hited" at 7.8, the attack sound at
    // 8.8, "end" at 9.3, and the attacker hidden at 11.8.
    co_await Wait(7.2f);
    trigger(bwl.get(), "hit");
    PlayEffect("Effect_SJL_Hit");
    co_await Wait(0.6f);
    trigger(sjl.get(), "hited");
    co_await Wait(1.0f);
    PlayEffect("Effect_SJL_Attack");
    co_await Wait(0.5f);
    trigger(bwl.get(), "end");
    co_await Wait(2.5f);
    // The second land and SJLHit stay in view until an action calls showLand1.
    Show(BWL_Hit, false);
}

}  // namespace Com::Ostrel::App
