#pragma once
// The tyrannosaur model's sounds, called by the timed events of its animation clips: its
// footsteps while it walks, its bites while it eats, its growl when it opens its jaws.
// AddAnimEvent puts the events on the clips of the animator, by clip name.
#include "clientframe/node/GameNode.h"
#include "engine/anim/Animator.h"

namespace Com::Ostrel::App {

class DisplayBWLAnimFun : public OstrelClientFrame::GameNode {
public:
    static constexpr const char* kWalkClip = "S_DH_BaWangLong_XingZou";
    static constexpr const char* kEatClip = "S_DH_BaWangLong_MiShi";
    static constexpr const char* kGrowlClip = "S_DH_BaWangLong_KaiJu";

    void PlayFootSound();
    void PlayEatSound();
    void PlayGrowlSound();

    // For every clip of the animator: the footsteps at 1, 2, 3 and 4 s of the walk, the bites
    // at 0.75, 2.08 and 3.95 s of the eating, the growl at the start of the jaws opening.
    static void AddAnimEvent(engine::Animator& animator);
};

}  // namespace Com::Ostrel::App
