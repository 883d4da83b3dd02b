#pragma once
// The base of pointer-driven controls: interactable, and the pressed and highlighted state
// the pointer gives it. With the colour tint transition the target graphic's tint follows
// the state (normal, highlighted, pressed, disabled) at once.
//
// A control is interactable when its own flag is set and every fade group above it
// allows interaction.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"

namespace engine {

class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
public:
    enum class Transition { None, ColorTint };
    enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

    Selectable();

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    // The graphic that shows the state; empty: the first graphic on the same object.
    Ref<Graphic> targetGraphic;
    Color normalColor = Color::white();
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};

    bool isInteractable() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    // Pressed while the pointer that pressed it is down and inside it.
    bool isPressed() const;
    bool isHighlighted() const;
    SelectionState currentSelectionState() const;

    void onPointerDown(PointerEventData& eventData) override;
    void onPointerUp(PointerEventData& eventData) override;
    void onPointerEnter(PointerEventData& eventData) override;
    void onPointerExit(PointerEventData& eventData) override;

protected:
    void onEnable() override;
    void onDisable() override;
    void onFrame() override;
    // Applies the state to the target graphic.
    void updateTransition();
    Graphic* stateGraphic() const;

private:
    bool pointerInside_ = false;
    bool pointerDown_ = false;
};

}  // namespace engine
