#include "app/colouring/EventHandler.h"

#include "engine/ui/BoxCollider.h"

namespace Com::Ostrel::App {

EventHandler* EventHandler::Get(engine::SceneObject& obj) {
    if (auto* handler = obj.getComponent<EventHandler>()) return handler;
    return obj.addComponent<EventHandler>();
}

void EventHandler::onPointerDown(engine::PointerEventData& eventData) {
    // A press on a child's collider travels up to here: it is the child's, not this object's.
    const engine::BoxCollider* hit = eventData.pointerPressRaycast.collider.get();
    if (!hit || &hit->sceneObject() != &sceneObject()) return;
    mDown(&sceneObject());
}

}  // namespace Com::Ostrel::App
