/*
 * Finds or attaches the widget beside an engine slider and forwards reads and writes to that
 * control, looking it up on each call instead of keeping a pointer. Without a control, reads give
 * 0 and writes do nothing. A drag compares the control's value with the last one reported before
 * it calls the binder.
 */
#include "clientframe/ui/GeneralUISlider.h"

#include <cmath>

#include "engine/core/Log.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {
// To the nearest whole number, halfway to the even neighbour (the default rounding mode).
std::int32_t nearest(float v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
}  // namespace

GeneralUISlider* GeneralUISlider::GetGeneralUISlider(const engine::Component* target) {
    if (!target || !target->getComponent<engine::Slider>()) return nullptr;
    auto* widget = target->getComponent<GeneralUISlider>();
    return widget ? widget : target->addComponent<GeneralUISlider>();
}

void GeneralUISlider::onCreate() {
    if (!slider()) engine::Log::Error("UISlider绑定对象未包含组件Slider");
}

float GeneralUISlider::value() const {
    auto* s = slider();
    return s ? s->value() : 0.0f;
}
void GeneralUISlider::value(float v) {
    // Writing the value the control already has never reaches its setter.
    if (auto* s = slider(); s && s->value() != v) s->value(v);
}
float GeneralUISlider::minValue() const {
    auto* s = slider();
    return s ? s->minValue() : 0.0f;
}
void GeneralUISlider::minValue(float v) {
    if (auto* s = slider(); s && s->minValue() != v) s->minValue(v);
}
float GeneralUISlider::maxValue() const {
    auto* s = slider();
    return s ? s->maxValue() : 0.0f;
}
void GeneralUISlider::maxValue(float v) {
    if (auto* s = slider(); s && s->maxValue() != v) s->maxValue(v);
}
// A value of 2.5 reads as 2, and 3.5 as 4.
std::int32_t GeneralUISlider::intValue() const { return nearest(value()); }
std::int32_t GeneralUISlider::minIntValue() const { return nearest(minValue()); }
std::int32_t GeneralUISlider::maxIntValue() const { return nearest(maxValue()); }

void GeneralUISlider::onDrag(engine::PointerEventData&) {
    const float v = value();
    if (v == nowChangeValue) return;
    // Stored before the callback, so a handler already sees the new value here. The field starts
    // at 0, so a first drag that leaves the slider at 0 reports nothing.
    nowChangeValue = v;
    if (BinderOnDrag) BinderOnDrag(this);
}

// The node's slider shortcut (declared with the node).
GeneralUISlider* UINode::UISlider() const { return GeneralUISlider::GetGeneralUISlider(this); }

}  // namespace Com::Ostrel::OstrelClientFrame
