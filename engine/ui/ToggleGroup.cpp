/*
 * Keeps a list of weakly assumed members out of its decisions by filtering it through toggles() on
 * each query. Toggles register themselves when enabled and leave when disabled; a toggle going on
 * calls notifyToggleOn() to clear the rest, and ensureValidState() repairs the group as a whole.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/ui/Toggle.h"

namespace engine {

ToggleGroup::ToggleGroup() = default;

void ToggleGroup::registerToggle(Toggle* t) {
    // Empty refs are dropped first; the check after it makes registering twice harmless to the
    // joining order.
    std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r; });
    if (std::none_of(toggles_.begin(), toggles_.end(), [t](const Ref<Toggle>& r) { return r.get() == t; })) toggles_.emplace_back(t);
}

void ToggleGroup::unregisterToggle(Toggle* t) {
    std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const auto& r : toggles_) {
        if (r && r->isActiveAndEnabled() && r->group() == this) out.push_back(r.get());
    }
    return out;
}

std::vector<Toggle*> ToggleGroup::activeToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles()) {
        if (t->isOn()) out.push_back(t);
    }
    return out;
}

bool ToggleGroup::anyTogglesOn() const { return !activeToggles().empty(); }

bool ToggleGroup::anyOtherTogglesOn(const Toggle* except) const {
    for (Toggle* t : toggles()) {
        if (t != except && t->isOn()) return true;
    }
    return false;
}

void ToggleGroup::notifyToggleOn(Toggle* toggle, bool notify) {
    for (Toggle* t : toggles()) {
        if (t == toggle || !t->isOn()) continue;
        // Written directly rather than through set(), so the rule against switching off is not
        // consulted.
        t->isOn_ = false;
        t->showMark();
        if (notify) t->onValueChanged.invoke(false);
    }
}

void ToggleGroup::setAllTogglesOff() {
    const bool old = allowSwitchOff;
    // Lifted for the loop, as set() would otherwise refuse to turn off the last toggle that is on.
    allowSwitchOff = true;
    for (Toggle* t : toggles()) t->isOn(false);
    allowSwitchOff = old;
}

void ToggleGroup::ensureValidState() {
    auto all = toggles();
    if (all.empty()) return;
    auto on = activeToggles();
    if (!allowSwitchOff && on.empty()) {
        all.front()->isOn(true);
    } else if (on.size() > 1) {
        // With several on, the one that joined first stays on and the others are notified.
        notifyToggleOn(on.front(), true);
    }
}

void ToggleGroup::onEnable() { ensureValidState(); }
void ToggleGroup::onFirstFrame() { ensureValidState(); }

}  // namespace engine
