/*
 * Turns a pointer click into onClick, unless the button is inactive or not interactable.
 */
#include "engine/ui/Button.h"

namespace engine {

Button::Button() = default;

void Button::onPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    onClick.invoke();
}

}  // namespace engine
