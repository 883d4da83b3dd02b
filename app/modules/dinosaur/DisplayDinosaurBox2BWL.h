#pragma once
// The tyrannosaur's behaviour ("BWL"). Its model's clips carry its sounds (DisplayBWLAnimFun,
// added to the animator's object on the first frame); its land has "meat" and "plant".
// - eat: its narration; the running eat and walk stopped; then: plant and meat hidden,
//   "idle", "walk" off, the meat shown, "eat" triggered 2 s later, the meat hidden 7.2 s
//   after that;
// - walk: its narration; the running eat and walk stopped; then: plant and meat hidden,
//   "idle", "walk" on for 12.5 s;
// - environment: the meat hidden; its narration; "idle"; "walk" off; every task stopped;
//   the plant hidden and shown again (its animation starts over);
// - enemy: nothing.
#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"
#include "engine/core/Component.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2BWL : public DisplayDinosaurBox2ControllerFather {
public:
    static constexpr float kMeatDelay = 2.0f;
    static constexpr float kEatSeconds = 7.2f;
    static constexpr float kWalkSeconds = 12.5f;

    engine::Ref<OstrelClientFrame::GameNode> meat;
    engine::Ref<OstrelClientFrame::GameNode> plant;
    // The running eat and walk tasks.
    engine::TaskHandle eat;
    engine::TaskHandle walk;

    void AnimActionEat() override;
    void AnimActionWalk() override;
    void AnimActionEnvironment() override;

protected:
    void onFirstFrame() override;

private:
    void stopEatAndWalk();
    engine::FrameTask<> Eat();
    engine::FrameTask<> Walk();
};

}  // namespace Com::Ostrel::App
