#pragma once
// A button: a control whose onClick runs when it is clicked while interactable.
#include "engine/core/Action.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable, public PointerClickHandler {
public:
    Button();

    Action<> onClick;

    void onPointerClick(PointerEventData& eventData) override;
};

}  // namespace engine
