#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging.
//
// Dragging moves the content with the pointer along the enabled axes. At the content's
// edges, Clamped stops it, Elastic lets it go past with growing resistance and springs it
// back after the release (taking about `elasticity` seconds), Unrestricted lets it go
// anywhere. After a drag, with inertia, the content keeps its release velocity, which
// decays by decelerationRate each second. normalizedPosition is (0, 0) with the content's
// bottom-left at the viewport's, (1, 1) with its top-right at the viewport's; a content no
// larger than the viewport on an axis counts as exactly as large (centred on its pivot).
// onValueChanged runs with normalizedPosition once a frame when the content moved or
// either rectangle changed. Movement after the release is applied each frame in
// onFrame, with the frame's unscaled time.
#include <glm/vec2.hpp>

#include "engine/core/Action.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandlers.h"

namespace engine {

class ScrollRect : public Component,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    ScrollRect();

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // empty: the scroll view's own rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    Action<glm::vec2> onValueChanged;

    glm::vec2 velocity() const { return velocity_; }
    void velocity(glm::vec2 v) { velocity_ = v; }
    void stopMovement() { velocity_ = glm::vec2(0.0f); }
    bool isDragging() const { return dragging_; }

    glm::vec2 normalizedPosition() const;
    void normalizedPosition(glm::vec2 value);
    float horizontalNormalizedPosition() const;
    void horizontalNormalizedPosition(float value);
    float verticalNormalizedPosition() const;
    void verticalNormalizedPosition(float value);

    // The viewport's and the content's rectangles in the viewport's local space (the
    // content's as used for the limits: no smaller than the viewport).
    Rect viewBounds() const;
    Rect contentBounds() const;

    void onInitializePotentialDrag(PointerEventData& eventData) override;
    void onBeginDrag(PointerEventData& eventData) override;
    void onDrag(PointerEventData& eventData) override;
    void onEndDrag(PointerEventData& eventData) override;

protected:
    void onEnable() override;
    void onDisable() override;
    void onFrame() override;

private:
    RectTransform* viewRect() const;
    void updateBounds(Rect& view, Rect& contentRect) const;
    glm::vec2 calculateOffset(glm::vec2 delta) const;
    void setContentAnchoredPosition(glm::vec2 position);
    float normalizedOf(int axis) const;
    void setNormalized(float value, int axis);
    void updatePrevData();

    glm::vec2 velocity_{0.0f};
    bool dragging_ = false;
    glm::vec2 pointerStartLocal_{0.0f};
    glm::vec2 contentStartPosition_{0.0f};
    glm::vec2 prevPosition_{0.0f};
    Rect prevView_, prevContent_;
    bool hasPrev_ = false;
};

}  // namespace engine
