/*
 * Keeps an on/off value, its check mark and its group in step. Clicks and both setters go through
 * set(), which may refuse a change for the group's sake; joining or enabling registers the toggle
 * and turns the others off.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/ToggleGroup.h"

namespace engine {

Toggle::Toggle() = default;

void Toggle::showMark() {
    if (Graphic* g = graphic.get()) g->tint.a = isOn_ ? 1.0f : 0.0f;
}

void Toggle::set(bool value, bool notify) {
    ToggleGroup* g = group_.get();
    const bool grouped = g && g->isActiveAndEnabled() && isActiveAndEnabled();
    // Refusing makes the value equal to isOn_, so the call ends below without a notification.
    if (grouped && !value && isOn_ && !g->allowSwitchOff && !g->anyOtherTogglesOn(this)) value = true;
    if (value == isOn_) {
        showMark();
        return;
    }
    isOn_ = value;
    showMark();
    // isOn_ is already set here, and the other toggles' callbacks run before this one's.
    if (grouped && value) g->notifyToggleOn(this, notify);
    if (notify) onValueChanged.invoke(isOn_);
}

void Toggle::group(const Ref<ToggleGroup>& value) {
    if (group_.get() == value.get()) return;
    if (ToggleGroup* old = group_.get()) old->unregisterToggle(this);
    // Must precede registration and notification, since the group's toggles() skips toggles whose
    // group() is another.
    group_ = value;
    if (ToggleGroup* g = group_.get(); g && isActiveAndEnabled()) {
        g->registerToggle(this);
        if (isOn_) g->notifyToggleOn(this, true);
    }
}

void Toggle::onPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    isOn(!isOn_);
}

void Toggle::onEnable() {
    Selectable::onEnable();
    if (ToggleGroup* g = group_.get()) {
        g->registerToggle(this);
        if (isOn_ && g->isActiveAndEnabled()) g->notifyToggleOn(this, true);
    }
    showMark();
}

void Toggle::onDisable() {
    if (ToggleGroup* g = group_.get()) g->unregisterToggle(this);
    Selectable::onDisable();
}

}  // namespace engine
