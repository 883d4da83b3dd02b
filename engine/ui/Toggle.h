#pragma once
// A toggle: a control that is on or off, flipped by a click. Its graphic (the check mark)
// shows only while it is on. In a toggle group, turning one on turns the others off, and
// unless the group allows switching off, the last one on cannot be turned off.
#include "engine/core/Action.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public PointerClickHandler {
public:
    Toggle();

    Action<bool> onValueChanged;
    // The check mark: its tint alpha is 1 while on, 0 while off.
    Ref<Graphic> graphic;

    bool isOn() const { return isOn_; }
    // Sets the value; onValueChanged runs when it changed.
    void isOn(bool value) { set(value, true); }
    void setIsOnWithoutNotify(bool value) { set(value, false); }

    ToggleGroup* group() const { return group_.get(); }
    // Joins a group (leaving the previous one); an empty Ref leaves it.
    void group(const Ref<ToggleGroup>& value);
    Ref<ToggleGroup> groupRef() const { return group_; }

    void onPointerClick(PointerEventData& eventData) override;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class ToggleGroup;
    void set(bool value, bool notify);
    void showMark();

    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

}  // namespace engine
