#pragma once
// A reaction to the pointer going down on this object (a 3D part needs a collider for the
// pointer's ray to find it): runs `onDown`.
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/PointerHandlers.h"

namespace Com::Ostrel::App {

class PointerDownTrigger : public engine::Component, public engine::PointerDownHandler {
public:
    std::function<void()> onDown;

    void onPointerDown(engine::PointerEventData&) override {
        if (onDown) onDown();
    }
};

}  // namespace Com::Ostrel::App
