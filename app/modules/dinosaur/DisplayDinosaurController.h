#pragma once
// The bones box's controller, on the box's object: it takes the magnifier's point messages
// (narrating the point reached) and runs the box from its opening into exploring: bones and
// magnifier hidden until the opening narration has ended, then the body hidden, the bones and
// the magnifier shown and the magnifier gliding to the centre of the view, and 5 seconds
// later the dinosaur window's hand hint.
#include "app/modules/dinosaur/MagnifMsgListener.h"
#include "app/modules/dinosaur/MagnifierController.h"
#include "clientframe/node/GameNode.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox1;

class DisplayDinosaurController : public OstrelClientFrame::GameNode {
public:
    static constexpr float kHintDelay = 5.0f;

    engine::Ref<DisplayDinosaurBox1> dinosaurBox1;

    // Pass-throughs to the box (false, nullptr without one).
    bool isPlayedOver() const;
    MagnifierController* magnifierController() const;
    OstrelClientFrame::GameNode* BonesMapPos() const;
    OstrelClientFrame::GameNode* BodyMapPos() const;
    ::Com::Ostrel::App::MagnifMsgListenerBinder* MagnifMsgListenerBinder() const;

    // Narrates the trigger point reached last ("当前进入触发点为:" + its name in the log).
    void PointAction();

protected:
    void onFirstFrame() override;

private:
    engine::FrameTask<> Explore();
};

}  // namespace Com::Ostrel::App
