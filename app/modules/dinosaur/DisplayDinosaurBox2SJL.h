#pragma once
// The triceratops's behaviour ("SJL"). Its land holds two scenes: "Land1" (with "Tree" and
// "Plant") where it eats and lives, and "Land2" where the tyrannosaur attacks it ("BWL_Hit"
// and "SJLHit", each with its own animator). Every action first stops all of its tasks:
// - eat: land 1 and the dinosaur shown, land 2 hidden; its narration; then as the
//   stegosaurus eats (without clearing "walk");
// - environment: land 1 and the dinosaur shown, land 2 hidden; the plant shown; its narration;
// - enemy: the fight on land 2, timed to its narration (the growl, the hit, the attack);
// - walk: nothing.
#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2SJL : public DisplayDinosaurBox2ControllerFather {
public:
    engine::Ref<OstrelClientFrame::GameNode> Land1;
    engine::Ref<OstrelClientFrame::GameNode> Land2;
    engine::Ref<OstrelClientFrame::GameNode> Tree;
    engine::Ref<OstrelClientFrame::GameNode> Plant;
    engine::Ref<OstrelClientFrame::GameNode> SJLHit;
    engine::Ref<OstrelClientFrame::GameNode> BWL_Hit;

    void AnimActionEat() override;
    void AnimActionEnemy() override;
    void AnimActionEnvironment() override;

protected:
    void onFirstFrame() override;

private:
    // Land 1 and the dinosaur back, land 2 away.
    void showLand1();
    engine::FrameTask<> Eat();
    engine::FrameTask<> Environment();
    engine::FrameTask<> Enemy();
};

}  // namespace Com::Ostrel::App
