/*
 * Runs the eating, walking and environment actions of one living box. onFirstFrame prepares the
 * sound events and finds the land parts; each action then starts its narration and stops the
 * running tasks before it sets the scene, so a single sequence drives the animator at a time.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2BWL.h"

#include "app/modules/dinosaur/DisplayBWLAnimFun.h"

namespace Com::Ostrel::App {

void DisplayDinosaurBox2BWL::onFirstFrame() {
    if (engine::Animator* animator = KLController()) {
        engine::SceneObject& holder = animator->sceneObject();
        // The timed events name methods of this component, so it is put on the animator's own
        // object.
        if (!holder.getComponent<DisplayBWLAnimFun>()) holder.addComponent<DisplayBWLAnimFun>();
        DisplayBWLAnimFun::AddAnimEvent(*animator);
    }
    meat = LandPart("meat");
    plant = LandPart("plant");
}

// Both are stopped whichever starts next: a Walk left running would still set \"walk\" to false at
// its end, in the middle of the new action.
void DisplayDinosaurBox2BWL::stopEatAndWalk() {
    stopTask(eat);
    stopTask(walk);
}

void DisplayDinosaurBox2BWL::AnimActionEat() {
    Narrate("Audio_BWL_EatIntro", "#Dinosaur_BWL_EatIntro");
    stopEatAndWalk();
    eat = startTask("eat", Eat());
}

void DisplayDinosaurBox2BWL::AnimActionWalk() {
    Narrate("Audio_BWL_WalkIntro", "#Dinosaur_BWL_WalkIntro");
    stopEatAndWalk();
    walk = startTask("walk", Walk());
}

void DisplayDinosaurBox2BWL::AnimActionEnvironment() {
    Show(meat, false);
    Narrate("Audio_BWL_EnvirIntro", "#Dinosaur_BWL_EnvirIntro");
    PlayState("idle");
    SetBool("walk", false);
    stopAllTasks();
    Show(plant, false);
    Show(plant, true);
}

// Begins by resetting parts and animator, because a sequence stopped halfway never reaches its own
// last lines and may leave the meat showing or \"walk\" set.
engine::FrameTask<> DisplayDinosaurBox2BWL::Eat() {
    Show(plant, false);
    Show(meat, false);
    PlayState("idle");
    SetBool("walk", false);
    Show(meat, true);
    co_await Wait(kMeatDelay);
    SetTrigger("eat");
    co_await Wait(kEatSeconds);
    Show(meat, false);
}

engine::FrameTask<> DisplayDinosaurBox2BWL::Walk() {
    Show(plant, false);
    Show(meat, false);
    PlayState("idle");
    SetBool("walk", true);
    co_await Wait(kWalkSeconds);
    SetBool("walk", false);
}

}  // namespace Com::Ostrel::App
