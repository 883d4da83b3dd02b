#pragma once
// A group of toggles of which at most one is on. Without allowSwitchOff, exactly one of
// its active toggles stays on once any is: when the group is enabled, and again before its
// first frame (when the toggles below it have joined), with none on, the first toggle that
// joined is turned on.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {

class Toggle;

class ToggleGroup : public Component {
public:
    ToggleGroup();

    bool allowSwitchOff = false;

    // The toggles of the group that are enabled on active objects, in joining order.
    std::vector<Toggle*> toggles() const;
    std::vector<Toggle*> activeToggles() const;  // those that are on
    bool anyTogglesOn() const;
    // Turns every toggle of the group off (even without allowSwitchOff), with notifications.
    void setAllTogglesOff();
    // Turns the others off, `toggle` having been turned on.
    void notifyToggleOn(Toggle* toggle, bool notify = true);
    // Without allowSwitchOff and with none on: the first toggle goes on.
    void ensureValidState();

protected:
    void onEnable() override;
    void onFirstFrame() override;

private:
    friend class Toggle;
    void registerToggle(Toggle* toggle);
    void unregisterToggle(Toggle* toggle);
    bool anyOtherTogglesOn(const Toggle* except) const;

    std::vector<Ref<Toggle>> toggles_;
};

}  // namespace engine
