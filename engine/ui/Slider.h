#pragma once
// A slider: a value between minValue and maxValue (whole numbers only, with wholeNumbers),
// shown by a fill rectangle and a handle rectangle, set by pressing or dragging along its
// direction. Values are kept inside the range and rounded when wholeNumbers is set;
// onValueChanged runs with the new value whenever it changes.
//
// Pressing on the handle keeps the point of the handle that was grabbed under the pointer;
// pressing elsewhere moves the handle's centre there. The value follows the pointer
// position projected on the handle's parent rectangle (else the fill's parent, else the
// slider's own rectangle). Dragging starts at once, without the drag threshold.
#include "engine/core/Action.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Slider : public Selectable, public DragHandler, public InitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Slider();

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Action<float> onValueChanged;

    float minValue() const { return minValue_; }
    void minValue(float v);
    float maxValue() const { return maxValue_; }
    void maxValue(float v);
    bool wholeNumbers() const { return wholeNumbers_; }
    void wholeNumbers(bool v);
    Direction direction() const { return direction_; }
    void direction(Direction d);

    float value() const;
    // A value that is not a number is refused with an error; nothing changes.
    void value(float v) { set(v, true); }
    void setValueWithoutNotify(float v) { set(v, false); }
    // 0..1 across the range (0 when the range is empty).
    float normalizedValue() const;
    void normalizedValue(float v);

    void onPointerDown(PointerEventData& eventData) override;
    void onDrag(PointerEventData& eventData) override;
    void onInitializePotentialDrag(PointerEventData& eventData) override;

protected:
    void onEnable() override;

private:
    void set(float v, bool notify);
    float clampValue(float v) const;
    void updateVisuals();
    void updateDrag(const PointerEventData& eventData);
    int axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
    bool reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }
    const RectTransform* clickRect() const;

    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    Direction direction_ = Direction::LeftToRight;
    float value_ = 0.0f;
    glm::vec2 offset_{0.0f};
};

}  // namespace engine
