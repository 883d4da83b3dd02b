/*
 * Keeps two flags from pointer events, inside and down, and derives the selection state from them
 * and from whether interaction is allowed. The event handlers update a flag and then the tint.
 * onFrame tints again, so changes that arrive without an event, such as clearing interactable or
 * blocking a group, show as well.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

Selectable::Selectable() = default;

bool Selectable::isInteractable() const { return interactable && CanvasGroup::allowsInteraction(sceneObject()); }

bool Selectable::isPressed() const { return isActiveAndEnabled() && isInteractable() && pointerDown_ && pointerInside_; }

bool Selectable::isHighlighted() const { return isActiveAndEnabled() && isInteractable() && pointerInside_ && !pointerDown_; }

Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!isInteractable()) return SelectionState::Disabled;
    if (isPressed()) return SelectionState::Pressed;
    if (isHighlighted()) return SelectionState::Highlighted;
    // Also the result while the pointer is held down but has moved outside.
    return SelectionState::Normal;
}

Graphic* Selectable::stateGraphic() const {
    if (targetGraphic) return targetGraphic.get();
    return sceneObject().getComponent<Graphic>();
}

void Selectable::updateTransition() {
    if (transition != Transition::ColorTint) return;
    Graphic* g = stateGraphic();
    if (!g) return;
    switch (currentSelectionState()) {
        case SelectionState::Normal: g->tint = normalColor; break;
        case SelectionState::Highlighted: g->tint = highlightedColor; break;
        case SelectionState::Pressed: g->tint = pressedColor; break;
        case SelectionState::Disabled: g->tint = disabledColor; break;
    }
}

void Selectable::onPointerDown(PointerEventData&) {
    if (!isInteractable()) return;
    pointerDown_ = true;
    updateTransition();
}

void Selectable::onPointerUp(PointerEventData&) {
    // Unlike the press, the release isn't tested for interactability, so a control switched off
    // while held doesn't stay down.
    pointerDown_ = false;
    updateTransition();
}

void Selectable::onPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    updateTransition();
}

void Selectable::onPointerExit(PointerEventData&) {
    pointerInside_ = false;
    updateTransition();
}

void Selectable::onEnable() { updateTransition(); }

void Selectable::onDisable() {
    pointerInside_ = false;
    pointerDown_ = false;
    if (transition == Transition::ColorTint) {
        // Written directly, because updateTransition would pick the disabled colour when
        // interaction is off.
        if (Graphic* g = stateGraphic()) g->tint = normalColor;
    }
}

void Selectable::onFrame() { updateTransition(); }

}  // namespace engine
