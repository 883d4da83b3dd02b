/*
 * Keeps a value within a range and shows it by moving the anchors of the fill and the handle.
 * Setters and pointer input pass through set, which clamps, stores, updates the visuals and then
 * notifies, so listeners see the rectangles in place. Pointer input becomes a 0..1 fraction of the
 * area from clickRect before it becomes a value.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UiGeometry.h"

namespace engine {

Slider::Slider() = default;

float Slider::clampValue(float v) const {
    // The limits may be in descending order: from 10 to 0, a value of 7.5 is valid and normalizes
    // to 0.25.
    const float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers_) v = std::round(v);
    return v;
}

float Slider::value() const { return wholeNumbers_ ? std::round(value_) : value_; }

void Slider::set(float v, bool notify) {
    // NaN equals nothing, so beyond this point it would count as a change and be stored.
    if (std::isnan(v)) {
        Log::Error("Slider {0}: the value is not a number; it stays {1}", name(), value());
        return;
    }
    const float next = clampValue(v);
    if (next == value_) {
        // The value can stay while its place moves: 5 sits at 0.5 of 0..10, but at 0.25 once
        // maxValue is 20.
        updateVisuals();
        return;
    }
    value_ = next;
    updateVisuals();
    if (notify) onValueChanged.invoke(value_);
}

void Slider::minValue(float v) {
    if (!std::isfinite(v) || v == minValue_) return;
    minValue_ = v;
    set(value_, true);
}

void Slider::maxValue(float v) {
    if (!std::isfinite(v) || v == maxValue_) return;
    maxValue_ = v;
    set(value_, true);
}

void Slider::wholeNumbers(bool v) {
    if (v == wholeNumbers_) return;
    wholeNumbers_ = v;
    set(value_, true);
}

void Slider::direction(Direction d) {
    direction_ = d;
    updateVisuals();
}

float Slider::normalizedValue() const {
    if (minValue_ == maxValue_) return 0.0f;
    return std::clamp((value() - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::normalizedValue(float v) {
    if (std::isnan(v)) {
        set(v, true);
        return;
    }
    set(minValue_ + (maxValue_ - minValue_) * std::clamp(v, 0.0f, 1.0f), true);
}

void Slider::updateVisuals() {
    const float n = normalizedValue();
    const int a = axis();
    if (RectTransform* f = fillRect.get()) {
        // Both axes are reset first, so a change of direction leaves no partial anchor on the old
        // axis.
        f->anchorMin = glm::vec2(0.0f);
        f->anchorMax = glm::vec2(1.0f);
        if (reversed()) f->anchorMin[a] = 1.0f - n;
        else f->anchorMax[a] = n;
    }
    if (RectTransform* h = handleRect.get()) {
        h->anchorMin = glm::vec2(0.0f);
        h->anchorMax = glm::vec2(1.0f);
        // Equal anchors pin the handle to a single point along the axis.
        h->anchorMin[a] = h->anchorMax[a] = reversed() ? 1.0f - n : n;
    }
}

const RectTransform* Slider::clickRect() const {
    // The handle's anchors are fractions of its parent, so the pointer is measured there; the
    // handle itself moves with the value.
    if (RectTransform* h = handleRect.get(); h && h->parent() && h->parent()->asRect()) return h->parent()->asRect();
    if (RectTransform* f = fillRect.get(); f && f->parent() && f->parent()->asRect()) return f->parent()->asRect();
    return sceneObject().rectTransform();
}

void Slider::updateDrag(const PointerEventData& e) {
    const RectTransform* area = clickRect();
    if (!area) return;
    auto local = UiGeometry::screenToLocal(*area, e.position);
    if (!local) return;
    const Rect r = area->rect();
    const int a = axis();
    const float len = a == 0 ? r.width : r.height;
    if (!(len > 0.0f)) return;
    // With a width of 200, a minimum of -100 and the pointer at 50 with no offset, n is 150 / 200
    // = 0.75, or 0.25 when reversed.
    float n = ((*local)[a] - offset_[a] - r.min()[a]) / len;
    n = std::clamp(n, 0.0f, 1.0f);
    normalizedValue(reversed() ? 1.0f - n : n);
}

void Slider::onPointerDown(PointerEventData& e) {
    Selectable::onPointerDown(e);
    if (!isActiveAndEnabled() || !isInteractable()) return;
    offset_ = glm::vec2(0.0f);
    if (RectTransform* h = handleRect.get(); h && UiGeometry::containsScreenPoint(*h, e.position)) {
        // Keep the grabbed point of the handle under the pointer.
        if (auto local = UiGeometry::screenToLocal(*h, e.position)) offset_ = *local - h->rect().center();
        // Grabbing the handle changes no value; the offset applies to the drags that follow.
        return;
    }
    updateDrag(e);
}

void Slider::onDrag(PointerEventData& e) {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    updateDrag(e);
}

void Slider::onInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::onEnable() {
    Selectable::onEnable();
    set(value_, false);
    updateVisuals();
}

}  // namespace engine
