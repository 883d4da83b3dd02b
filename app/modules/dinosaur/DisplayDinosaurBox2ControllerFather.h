#pragma once
// The base of a living box's behaviours, added to the box's object (DisplayDinosaurBox2::
// AddBoxController, by the class name the living row gives). Its four actions run from the
// window's action buttons by name; a behaviour that has no such action does nothing.
//
// What the behaviours share: the box's model, land and the model's animator (KLController);
// narration with its caption on the voice-over channel (the clip's length back, 0 without a
// sound controller) and effects on the effect channel; the animator's bools, triggers and
// states; and land parts shown and hidden by name. A wait of a negative time (a narration
// shorter than the step before it) ends on the next frame.
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/anim/Animator.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2;

class DisplayDinosaurBox2ControllerFather : public OstrelClientFrame::GameNode {
public:
    static constexpr float kEatDelay = 1.4f;

    engine::Ref<DisplayDinosaurBox2> dinosaurBox2;

    OstrelClientFrame::GameNode* model() const;
    OstrelClientFrame::GameNode* Land() const;
    // The animator on the model's object (or, for a model whose animator sits on its glTF
    // root below it, the first one below).
    engine::Animator* KLController() const;

    virtual void AnimActionEat() {}
    virtual void AnimActionEnemy() {}
    virtual void AnimActionWalk() {}
    virtual void AnimActionEnvironment() {}

    // The four actions by their names ("AnimActionEat", "AnimActionEnemy", "AnimActionWalk",
    // "AnimActionEnvironment"); false for any other name (nothing runs).
    bool RunAction(const std::string& actionName);

protected:
    float Narrate(const std::string& sound, const std::string& caption);
    void PlayEffect(const std::string& effect);
    void SetBool(const std::string& name, bool value);
    void SetTrigger(const std::string& name);
    void PlayState(const std::string& state);
    // The land's part at a name or "/"-path, or nullptr.
    OstrelClientFrame::GameNode* LandPart(const std::string& path) const;
    static void Show(const engine::Ref<OstrelClientFrame::GameNode>& part, bool on);
    // Stops every task of the behaviour, then starts `task` alone (an action of JL, SJL, WL).
    void RunAlone(const char* name, engine::FrameTask<> task);
    // Waits `seconds`; from a negative time to the next frame.
    static engine::WaitSeconds Wait(float seconds);

    // The common end of eating: the tree shown, "Idle", then "eat" on from kEatDelay to the
    // narration's end (t), "Idle" again, the tree hidden.
    engine::FrameTask<> EatAtTree(engine::Ref<OstrelClientFrame::GameNode> tree, float t);
    // The walking sound: `effect` every `period` seconds until stopped.
    engine::FrameTask<> WalkSound(std::string effect, float period);
};

}  // namespace Com::Ostrel::App
