#pragma once
// Taps on the parts of a model: a component on a scene object that has a collider. When the
// user presses on that object (its own BoxCollider is what the pointer's ray meets first, and
// no UI lies over it), the handler calls mDown with the object; nothing when mDown is empty.
#include "engine/core/Action.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/PointerHandlers.h"

namespace Com::Ostrel::App {

class EventHandler : public engine::Component, public engine::PointerDownHandler {
public:
    // What a press calls: with the pressed object.
    using MouseDown = engine::Action<engine::SceneObject*>;
    MouseDown mDown;

    // The handler of `obj`, added when it has none.
    static EventHandler* Get(engine::SceneObject& obj);

    void onPointerDown(engine::PointerEventData& eventData) override;
};

}  // namespace Com::Ostrel::App
