/*
 * Runs eating, walking and environment as coroutines of which RunAlone keeps one current. The
 * bodies take their sounds from the virtual lines() and call the two shown hooks, so a derived
 * kind changes those and inherits the sequences.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2JL.h"

namespace Com::Ostrel::App {

const DinosaurLines& DisplayDinosaurBox2JL::lines() const {
    // Built once and kept for the whole run, so the returned reference stays valid across the
    // coroutines' waits.
    static const DinosaurLines jl{"Audio_JL_EatIntro",   "#Dinosaur_JL_EatIntro",   "Audio_JL_WalkIntro", "#Dinosaur_JL_WalkIntro",
                                  "Audio_JL_EnvirIntro", "#Dinosaur_JL_EnvirIntro", "Effect_JL_Walk",     1.0f};
    return jl;
}

void DisplayDinosaurBox2JL::onFirstFrame() {
    Tree = LandPart("Tree");
    Plant = LandPart("Plant");
}

void DisplayDinosaurBox2JL::AnimActionEat() { RunAlone("Eat", Eat()); }

void DisplayDinosaurBox2JL::AnimActionWalk() { RunAlone("Walk", Walk()); }

void DisplayDinosaurBox2JL::AnimActionEnvironment() { RunAlone("Environment", Environment()); }

engine::FrameTask<> DisplayDinosaurBox2JL::Eat() {
    SetBool("walk", false);
    const float t = Narrate(lines().eatSound, lines().eatCaption);
    co_await EatAtTree(Tree, t);
}

engine::FrameTask<> DisplayDinosaurBox2JL::Walk() {
    // RunAlone may have stopped EatAtTree before it cleared "eat", so it is cleared here.
    SetBool("eat", false);
    PlayState("Idle");
    SetBool("walk", true);
    walkShown();
    Show(Plant, false);
    Show(Tree, false);
    const float t = Narrate(lines().walkSound, lines().walkCaption);
    // A task of its own, so the steps go on after Walk ends at `t`, until the next RunAlone.
    startTask("WalkSound", WalkSound(lines().walkEffect, lines().walkPeriod));
    co_await Wait(t);
}

engine::FrameTask<> DisplayDinosaurBox2JL::Environment() {
    SetBool("walk", false);
    SetBool("eat", false);
    environmentShown();
    Show(Plant, true);
    const float t = Narrate(lines().envirSound, lines().envirCaption);
    co_await Wait(t);
}

}  // namespace Com::Ostrel::App
