/*
 * Tells the type registry which UI components exist, which class each one extends and which of its
 * values can be set by name. Plain members are bound by member pointer with field, while values
 * that need code on reading or writing go through property with a getter and a setter. Base
 * classes come before the classes that name them as a base: Graphic before Image, RawImage and
 * Text, and Selectable before Button, Toggle and Slider.
 */
#include "engine/ui/UiTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace engine {

// The quoted names are what scene files and templates refer to, so they form a stored format: a
// C++ member can be renamed freely as long as its string stays, but changing a string cuts off the
// data that uses the old one. A member left out here is not reachable by name through this
// registration.
void registerUiTypes(TypeRegistry& r) {
    r.component<Canvas>("Canvas")
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("renderCamera", &Canvas::renderCamera)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    r.component<CanvasGroup>("CanvasGroup")
        .field("alpha", &CanvasGroup::alpha)
        .field("interactable", &CanvasGroup::interactable)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    r.component<RectMask>("RectMask");
    r.component<Graphic>("Graphic").field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
    // The second template argument names the base class. The color and raycastTarget fields are
    // registered on Graphic and not repeated for Image, RawImage or Text.
    r.component<Image, Graphic>("Image")
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount)
        .field("fillOrigin", &Image::fillOrigin)
        .field("preserveAspect", &Image::preserveAspect);
    // uvRect is exchanged as a vec4 through uvRectValue, not bound as a member. The getter and the
    // setter share one name, so the lambdas are needed to choose between them; a bare member
    // pointer would be ambiguous.
    r.component<RawImage, Graphic>("RawImage")
        .field("texture", &RawImage::texture)
        .property("uvRect", [](const RawImage* i) { return i->uvRectValue(); }, [](RawImage* i, const glm::vec4& v) { i->uvRectValue(v); });
    r.component<Text, Graphic>("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("font", &Text::font)
        .field("alignment", &Text::alignment)
        .field("richText", &Text::richText)
        .field("lineSpacing", &Text::lineSpacing)
        .field("horizontalOverflow", &Text::horizontalOverflow);
    r.component<Selectable>("Selectable")
        .field("interactable", &Selectable::interactable)
        .field("transition", &Selectable::transition)
        .field("targetGraphic", &Selectable::targetGraphic)
        .field("normalColor", &Selectable::normalColor)
        .field("highlightedColor", &Selectable::highlightedColor)
        .field("pressedColor", &Selectable::pressedColor)
        .field("disabledColor", &Selectable::disabledColor);
    // Button adds no values of its own, but still needs its entry to be known by name.
    r.component<Button, Selectable>("Button");
    r.component<ToggleGroup>("ToggleGroup").field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    // The graphic is a plain field, but group and isOn are written through Toggle's own setters,
    // so whatever those do also happens when the values come from data. The group getter has a
    // distinct name, groupRef, and can be passed directly.
    r.component<Toggle, Selectable>("Toggle")
        .field("graphic", &Toggle::graphic)
        .property("group", &Toggle::groupRef, [](Toggle* t, const Ref<ToggleGroup>& g) { t->group(g); })
        .property("isOn", [](const Toggle* t) { return t->isOn(); }, [](Toggle* t, bool v) { t->isOn(v); });
    // The two rectangles are plain fields; the range, rounding, direction and value go through
    // accessors, so data takes the same path as code that calls the setters. Binding these as
    // fields would bypass them.
    r.component<Slider, Selectable>("Slider")
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .property("minValue", [](const Slider* s) { return s->minValue(); }, [](Slider* s, float v) { s->minValue(v); })
        .property("maxValue", [](const Slider* s) { return s->maxValue(); }, [](Slider* s, float v) { s->maxValue(v); })
        .property("wholeNumbers", [](const Slider* s) { return s->wholeNumbers(); }, [](Slider* s, bool v) { s->wholeNumbers(v); })
        .property("direction", [](const Slider* s) { return s->direction(); },
                  [](Slider* s, Slider::Direction d) { s->direction(d); })
        .property("value", [](const Slider* s) { return s->value(); }, [](Slider* s, float v) { s->value(v); });
    r.component<ScrollRect>("ScrollRect")
        .field("content", &ScrollRect::content)
        .field("viewport", &ScrollRect::viewport)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("movementType", &ScrollRect::movementType)
        .field("elasticity", &ScrollRect::elasticity)
        .field("inertia", &ScrollRect::inertia)
        .field("decelerationRate", &ScrollRect::decelerationRate);
    // Only padding needs a conversion: it travels as a vec4, and paddingValue decides which
    // component is which side. The other values are bound directly.
    r.component<GridLayoutGroup>("GridLayoutGroup")
        .property("padding", [](const GridLayoutGroup* g) { return g->paddingValue(); },
                  [](GridLayoutGroup* g, const glm::vec4& v) { g->paddingValue(v); })
        .field("cellSize", &GridLayoutGroup::cellSize)
        .field("spacing", &GridLayoutGroup::spacing)
        .field("startCorner", &GridLayoutGroup::startCorner)
        .field("startAxis", &GridLayoutGroup::startAxis)
        .field("childAlignment", &GridLayoutGroup::childAlignment)
        .field("constraint", &GridLayoutGroup::constraint)
        .field("constraintCount", &GridLayoutGroup::constraintCount);
    r.component<BoxCollider>("BoxCollider").field("center", &BoxCollider::center).field("size", &BoxCollider::size);
}

}  // namespace engine
