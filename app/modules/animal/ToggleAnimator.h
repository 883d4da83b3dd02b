#pragma once
// A two-way toggle of two buttons side by side on its object ("Panel"), one wide and one
// narrow: the wide one shows its own picture and hides its first child's, the narrow one the
// other way round. A switch tweens both sizes and fades over fade_time seconds.
//
// ToggleButton(expand) is the switch (expand true makes the right button wide); it does
// nothing when that side is wide already. Its steps: snap the panel and both buttons to the
// layout before the switch, wait a frame, start the tweens, note the new side and run its
// event (leftEvent when the right side became wide, else rightEvent), wait a frame. A switch
// started while another runs replaces it (the tweens of the earlier one stop at the snap).
#include <glm/vec2.hpp>

#include <vector>

#include "clientframe/node/UINode.h"
#include "engine/core/Action.h"
#include "engine/core/Color.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Ref.h"
#include "engine/runtime/Tween.h"

namespace engine {
class SceneObject;
}

namespace Com::Ostrel::App {

class ToggleAnimator : public OstrelClientFrame::UINode {
public:
    // Which side is wide: false the left, true the right.
    bool isSwitch = true;
    // The two buttons: the first and second child of this object unless the template says.
    engine::Ref<engine::SceneObject> left_btn;
    engine::Ref<engine::SceneObject> right_btn;
    float fade_time = 0.5f;
    glm::vec2 DistanceSize{20.0f, 0.0f};
    glm::vec2 ExpandSize{294.0f, 102.0f};
    glm::vec2 CloseSize{102.0f, 102.0f};
    engine::Color ExpandColor{1.0f, 1.0f, 1.0f, 1.0f};
    engine::Color CloseColor{1.0f, 1.0f, 1.0f, 0.0f};
    engine::Action<> leftEvent;
    engine::Action<> rightEvent;

    // Starts the switch towards `expand` (the frame task below) on this component.
    void StartToggle(bool expand);
    engine::FrameTask<> ToggleButton(bool expand);
    // Switches to the left side.
    void FreshDisplay() { StartToggle(false); }

protected:
    void onCreate() override;
    void onFirstFrame() override;

private:
    void tweenButton(engine::SceneObject* button, const glm::vec2& size, bool wide);
    std::vector<engine::Tween> running_;
};

}  // namespace Com::Ostrel::App
