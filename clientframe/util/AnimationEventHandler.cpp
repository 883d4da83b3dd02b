/*
 * Polls the animator and calls ChangeAnimation when the first clip on layer 0 has a different name
 * from the one kept in nowAnimName. The first-frame hook stores the starting name without
 * reporting it, so listeners hear only of later changes. The throw methods just forward to their
 * callbacks, if set.
 */
#include "clientframe/util/AnimationEventHandler.h"

#include "engine/core/SceneObject.h"

namespace Com::Ostrel::OstrelClientFrame {

std::string AnimationEventHandler::animName() const {
    if (animator) {
        auto clips = animator->getCurrentAnimatorClipInfo(0);
        if (!clips.empty()) return clips.front().clipName;
    }
    return "defult";
}

void AnimationEventHandler::onCreate() { animator = engine::Ref<engine::Animator>(getComponent<engine::Animator>()); }

void AnimationEventHandler::onFirstFrame() { nowAnimName = animName(); }

void AnimationEventHandler::onFrame() {
    std::string now = animName();
    if (now == nowAnimName) return;
    // Stored before the call, so a callback that reads nowAnimName sees the new name.
    nowAnimName = now;
    if (ChangeAnimation) ChangeAnimation(now);
}

void AnimationEventHandler::DoEvent_Throw_A() {
    if (EventCallBack_Throw_A) EventCallBack_Throw_A();
}

void AnimationEventHandler::DoEvent_Throw_B() {
    if (EventCallBack_Throw_B) EventCallBack_Throw_B();
}

void AnimationEventHandler::SetTrigger(const std::string&) {
    if (animator) animator->setTrigger("IsThrow");
}

}  // namespace Com::Ostrel::OstrelClientFrame
