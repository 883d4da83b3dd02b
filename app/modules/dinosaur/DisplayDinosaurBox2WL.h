#pragma once
// The brachiosaurus's behaviour ("WL"): the stegosaurus's (JL) with its own narrations, its
// walking sound every 2.7 s, and a small brachiosaurus on its land in two poses
// ("WLsmallIdle", "WLsmallWalk"): the walking one while it walks, the idle one with its
// environment.
#include "app/modules/dinosaur/DisplayDinosaurBox2JL.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2WL : public DisplayDinosaurBox2JL {
public:
    engine::Ref<OstrelClientFrame::GameNode> WLsmallIdle;
    engine::Ref<OstrelClientFrame::GameNode> WLsmallWalk;

protected:
    void onFirstFrame() override;
    const DinosaurLines& lines() const override;
    void walkShown() override;
    void environmentShown() override;
};

}  // namespace Com::Ostrel::App
