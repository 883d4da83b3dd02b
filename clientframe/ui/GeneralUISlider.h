#pragma once
// A wrapper over the slider control on its object: value accessors (real and whole) and a
// drag callback that runs only when a drag changed the value since it last reported.
#include <cstdint>
#include <functional>

#include "clientframe/node/UINode.h"
#include "engine/ui/PointerHandlers.h"
#include "engine/ui/Slider.h"

namespace Com::Ostrel::OstrelClientFrame {

class GeneralUISlider : public UINode, public engine::DragHandler {
public:
    std::function<void(GeneralUISlider*)> BinderOnDrag;
    float nowChangeValue = 0.0f;

    // The widget of `target`'s slider control (attached when missing); nullptr without one.
    static GeneralUISlider* GetGeneralUISlider(const engine::Component* target);

    float value() const;
    void value(float v);
    float minValue() const;
    void minValue(float v);
    float maxValue() const;
    void maxValue(float v);
    std::int32_t intValue() const;
    void intValue(std::int32_t v) { value(static_cast<float>(v)); }
    std::int32_t minIntValue() const;
    void minIntValue(std::int32_t v) { minValue(static_cast<float>(v)); }
    std::int32_t maxIntValue() const;
    void maxIntValue(std::int32_t v) { maxValue(static_cast<float>(v)); }

    void onDrag(engine::PointerEventData& eventData) override;

protected:
    void onCreate() override;

private:
    engine::Slider* slider() const { return getComponent<engine::Slider>(); }
};

}  // namespace Com::Ostrel::OstrelClientFrame
