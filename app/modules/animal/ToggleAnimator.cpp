/*
 * Animates a pair of buttons that trade widths. A click goes through StartToggle, which replaces
 * the running frame task with a new ToggleButton; that task snaps the layout, starts the tweens
 * through tweenButton and raises the side's event. The tweens are kept in running_ so that the
 * next switch can kill them, and isSwitch records the side reached last.
 */
#include "app/modules/animal/ToggleAnimator.h"

#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace Com::Ostrel::App {

namespace {

engine::Image* imageOf(engine::SceneObject* o) { return o ? o->getComponent<engine::Image>() : nullptr; }

engine::SceneObject* firstChildOf(engine::SceneObject* o) { return o && o->childCount() > 0 ? o->childAt(0) : nullptr; }

void setSize(engine::SceneObject* o, const glm::vec2& size) {
    if (o) o->ensureRectTransform().sizeDelta = size;
}

}  // namespace

void ToggleAnimator::onCreate() {
    engine::SceneObject& self = sceneObject();
    // A button assigned beforehand is kept; the children only fill the gaps.
    if (!left_btn && self.childCount() > 0) left_btn = self.childAt(0);
    if (!right_btn && self.childCount() > 1) right_btn = self.childAt(1);
}

void ToggleAnimator::onFirstFrame() {
    engine::Ref<ToggleAnimator> me(this);
    auto bind = [&](engine::SceneObject* button, bool expand) {
        if (!button) return;
        engine::Button* b = button->getComponent<engine::Button>();
        if (!b) b = button->addComponent<engine::Button>();
        b->onClick.add([me, expand] {
            if (me) me->StartToggle(expand);
        });
    };
    bind(left_btn.get(), false);
    bind(right_btn.get(), true);
}

// An inactive object ignores the request before the stop, so isSwitch keeps its value. The task
// name must be the same in both calls for the new switch to replace the old.
void ToggleAnimator::StartToggle(bool expand) {
    if (!sceneObject().activeInHierarchy()) return;
    stopTask("ToggleButton");
    startTask("ToggleButton", ToggleButton(expand));
}

void ToggleAnimator::tweenButton(engine::SceneObject* button, const glm::vec2& size, bool wide) {
    if (!button) return;
    running_.push_back(engine::Tweens::size(button->ensureRectTransform(), size, fade_time));
    auto fadeTo = [this](engine::Image* image, const engine::Color& to) {
        if (!image) return;
        // The tween may outlive the image, so both callbacks test the reference.
        engine::Ref<engine::Image> img(image);
        running_.push_back(engine::Tweens::color(
            *image, [img] { return img ? img->color : engine::Color(); },
            [img](const engine::Color& c) {
                if (img) img->color = c;
            },
            to, fade_time));
    };
    // The wide button shows its own picture and hides its first child's; the narrow one the
    // other way round.
    fadeTo(imageOf(button), wide ? ExpandColor : CloseColor);
    fadeTo(imageOf(firstChildOf(button)), wide ? CloseColor : ExpandColor);
}

engine::FrameTask<> ToggleAnimator::ToggleButton(bool expand) {
    // Asking for the side that is already wide changes nothing and raises no event.
    if (isSwitch == expand) co_return;
    for (auto& t : running_) t.kill();
    running_.clear();
    // With the default sizes the panel becomes 294 + 102 + 20 = 416 wide and 102 + 102 + 0 = 204
    // high.
    setSize(&sceneObject(), ExpandSize + CloseSize + DistanceSize);
    setSize(left_btn.get(), expand ? ExpandSize : CloseSize);
    setSize(right_btn.get(), expand ? CloseSize : ExpandSize);
    co_await engine::NextFrame{};
    tweenButton(left_btn.get(), expand ? CloseSize : ExpandSize, !expand);
    tweenButton(right_btn.get(), expand ? ExpandSize : CloseSize, expand);
    // Set only after the frame wait: a task stopped during that wait leaves the old side here,
    // which agrees with the sizes just snapped.
    isSwitch = expand;
    if (expand) leftEvent();
    else rightEvent();
    co_await engine::NextFrame{};
}

}  // namespace Com::Ostrel::App
