#pragma once
// Placed next to an animator: relays the two throw events and reports clip changes.
#include <functional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"

namespace Com::Ostrel::OstrelClientFrame {

class AnimationEventHandler : public engine::Component {
public:
    std::function<void()> EventCallBack_Throw_A;
    std::function<void()> EventCallBack_Throw_B;
    std::function<void(const std::string&)> ChangeAnimation;
    engine::Ref<engine::Animator> animator;
    std::string nowAnimName;

    // The first clip playing on layer 0, or "defult" when none plays.
    std::string animName() const;

    void DoEvent_Throw_A();
    void DoEvent_Throw_B();
    void SetTrigger(const std::string& name);

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
};

}  // namespace Com::Ostrel::OstrelClientFrame
