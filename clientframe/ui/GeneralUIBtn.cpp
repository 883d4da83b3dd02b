#include "clientframe/ui/GeneralUIBtn.h"

#include "engine/assets/FontAsset.h"
#include "engine/runtime/Easing.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
constexpr float kPressedScale = 0.9f;
constexpr float kTweenSeconds = 0.5f;
constexpr double kLongPressSeconds = 0.5;
const engine::Color kPressedColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
}  // namespace

void GeneralUIBtn::onCreate() {
    if (engine::SceneObject* label = gObject("Text")) {
        if (auto* text = label->getComponent<engine::Text>()) {
            // The label's font is remembered only when its name begins with "bt"; otherwise
            // ableFont stays as it was.
            if (text->font && text->font->name().starts_with("bt")) ableFont = text->font;
        }
    }
    // The canvas draws graphics directly, so a graphic is all the object needs to take the
    // pointer; one that draws nothing is added when there is none.
    auto* graphic = getComponent<engine::Graphic>();
    if (!graphic) graphic = addComponent<PointerCatcher>();
    graphic->raycastTarget = true;
}

void GeneralUIBtn::mouseEnabled(bool value) {
    mouseEnabled_ = value;
    // The handlers' own flag, the Button component and the pointer target are switched together; a
    // component the object lacks is skipped.
    if (auto* button = getComponent<engine::Button>()) button->interactable = value;
    if (auto* graphic = getComponent<engine::Graphic>()) graphic->raycastTarget = value;
}

void GeneralUIBtn::displayDot(bool value) {
    if (value == displayDot_) return;
    displayDot_ = value;
    if (engine::SceneObject* dot = gObject("rDot")) dot->setActive(value);
}

void GeneralUIBtn::onPointerClick(engine::PointerEventData&) {
    if (mouseEnabled_ && bindonClick) bindonClick(this);
}

void GeneralUIBtn::onPointerDown(engine::PointerEventData&) {
    if (!mouseEnabled_) return;
    if (generalCallBack) generalCallBack(this);
    if (bindonPointerDown) bindonPointerDown(this);
    if (bindonLongPress) {
        // Ends a timer left from an earlier press, so that two cannot run towards the same
        // callback.
        cancelLongPress();
        // Set before the task starts, because the task fires only if the flag is still set after
        // its wait.
        longPress = true;
        longPressIEnumerator = startTask(longPressTask());
    }
    isPress = true;
    DisplayDown();
}

engine::FrameTask<> GeneralUIBtn::longPressTask() {
    co_await engine::WaitSeconds{kLongPressSeconds};
    if (longPress) {
        // Cleared before the callback, so one press reports at most one long press. The callback
        // is tested again because it may have been unbound during the wait.
        longPress = false;
        if (bindonLongPress) bindonLongPress(this);
    }
}

void GeneralUIBtn::cancelLongPress() {
    longPress = false;
    longPressIEnumerator.stop();
}

void GeneralUIBtn::onPointerEnter(engine::PointerEventData&) {
    if (!mouseEnabled_) return;
    if (bindonPointerEnter) bindonPointerEnter(this);
    // Still set if the pointer was pressed here and then left. The long-press timer is not
    // restarted on return.
    if (isPress) {
        if (bindonDrag) bindonDrag(this);
        DisplayDown();
    }
}

void GeneralUIBtn::onPointerExit(engine::PointerEventData&) {
    if (!mouseEnabled_) return;
    if (bindonPointerExit) bindonPointerExit(this);
    if (isPress) {
        if (bindonDrop) bindonDrop(this);
        cancelLongPress();
        DisplayNormal();
    }
}

void GeneralUIBtn::onPointerUp(engine::PointerEventData&) {
    // The reset runs even when the button was disabled during the press, so the pressed look does
    // not stick; only the callback depends on mouseEnabled_.
    isPress = false;
    if (mouseEnabled_ && bindonPointerUp) bindonPointerUp(this);
    cancelLongPress();
    DisplayNormal();
}

void GeneralUIBtn::onEnable() {
    if (bindonEnable) bindonEnable(this);
}

void GeneralUIBtn::onDisable() {
    if (bindonDisable) bindonDisable(this);
}

void GeneralUIBtn::scaleDisplayObj(float to) {
    // Stops the running tween first, so a quick press and release do not leave two tweens driving
    // the same scale.
    displayTween_.kill();
    if (UINode* target = displayObj.get()) {
        displayTween_ = engine::Tweens::scale(target->transform(), glm::vec3(to), kTweenSeconds).ease(engine::Ease::OutElastic);
    }
}

void GeneralUIBtn::DisplayDown() {
    if (nowDisplayState == 1) return;
    nowDisplayState = 1;
    // displayMode is read afresh here and in DisplayNormal, so it must not change during a press:
    // going from 1 to 3 would leave the scale at 0.9.
    switch (displayMode) {
        case 1: transform().localScale(glm::vec3(kPressedScale)); break;
        case 2: scaleDisplayObj(kPressedScale); break;
        case 3:
            if (auto* image = getComponent<engine::Image>()) image->color = kPressedColor;
            break;
        default: break;
    }
}

void GeneralUIBtn::DisplayNormal() {
    if (nowDisplayState == 0) return;
    nowDisplayState = 0;
    // The normal look is a fixed value, not the one before the press: in mode 1 a scale of 1.2
    // becomes 0.9 and then 1.
    switch (displayMode) {
        case 1: transform().localScale(glm::vec3(1.0f)); break;
        case 2: scaleDisplayObj(1.0f); break;
        case 3:
            if (auto* image = getComponent<engine::Image>()) image->color = engine::Color::white();
            break;
        default: break;
    }
}

// The node's button shortcut (declared with the node).
GeneralUIBtn* UINode::UIbtn() const {
    auto* btn = getComponent<GeneralUIBtn>();
    return btn ? btn : addComponent<GeneralUIBtn>();
}

}  // namespace Com::Ostrel::OstrelClientFrame
