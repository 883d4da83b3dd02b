#pragma once
// The stegosaurus's behaviour ("JL"). Its land has a "Tree" (shown while it eats) and a
// "Plant" (its environment). Every action first stops all of the behaviour's tasks (the
// walking sound too), then runs its own:
// - eat: "walk" off; its narration (t seconds); the tree shown; "Idle"; "eat" on from 1.4 s
//   to t; "Idle"; the tree hidden;
// - walk: "eat" off; "Idle"; "walk" on; plant and tree hidden; its narration; the walking
//   sound every second; it keeps walking until the next action;
// - environment: "walk" and "eat" off; the plant shown; its narration;
// - enemy: nothing.
#include "app/modules/dinosaur/DinosaurLines.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2JL : public DisplayDinosaurBox2ControllerFather {
public:
    engine::Ref<OstrelClientFrame::GameNode> Tree;
    engine::Ref<OstrelClientFrame::GameNode> Plant;

    void AnimActionEat() override;
    void AnimActionWalk() override;
    void AnimActionEnvironment() override;

protected:
    void onFirstFrame() override;
    // The dinosaur's lines; the brachiosaurus (WL) has its own.
    virtual const DinosaurLines& lines() const;
    // What a kind shows besides: at the walk (after "walk" is on) and at the environment
    // (after the two bools are off).
    virtual void walkShown() {}
    virtual void environmentShown() {}

private:
    engine::FrameTask<> Eat();
    engine::FrameTask<> Walk();
    engine::FrameTask<> Environment();
};

}  // namespace Com::Ostrel::App
