#pragma once
// What a pointer event tells its handler: where the pointer is and was pressed, what it
// pressed, drags and is over, and the click count. One instance lives per pointer (the
// primary pointer, each touch finger) for as long as that pointer is known; handlers get
// it by reference and may change useDragThreshold when a drag may begin.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Camera.h"

namespace engine {

class Graphic;
class Canvas;
class BoxCollider;

// One hit of a raycast: a UI graphic (graphic and canvas set) or a 3D collider.
struct RaycastResult {
    Ref<SceneObject> sceneObject;
    Ref<Graphic> graphic;
    Ref<Canvas> canvas;
    Ref<BoxCollider> collider;
    float distance = 0.0f;          // along the camera ray for colliders; 0 for UI
    glm::vec2 screenPosition{0.0f};
    glm::vec3 worldPosition{0.0f};  // where the ray met the collider (the screen point for UI)
    int sortingOrder = 0;           // of the canvas
    int depth = 0;                  // draw index in the canvas (higher draws on top)

    bool isValid() const { return static_cast<bool>(sceneObject); }
};

class PointerEventData {
public:
    // The primary pointer's id; touches use their finger id (0 and up).
    static constexpr int kPrimaryPointerId = -1;

    int pointerId = kPrimaryPointerId;
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};          // movement since the previous frame
    glm::vec2 pressPosition{0.0f};  // where the current or last press began

    RaycastResult pointerCurrentRaycast;  // what the pointer is over now
    RaycastResult pointerPressRaycast;    // what it was over when pressed
    Ref<SceneObject> pointerEnter;        // the object it last entered
    Ref<SceneObject> pointerPress;        // the object that handled the press (or takes the click)
    Ref<SceneObject> rawPointerPress;     // the object under the pointer at the press
    Ref<SceneObject> pointerDrag;         // the object that handles dragging for this press
    std::vector<Ref<SceneObject>> hovered;  // every object the pointer is inside of

    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    double clickTime = 0.0;  // unscaled time of the last press
    int clickCount = 0;      // presses in a row on the same object, each within 0.3 s

    // The camera of the canvas the pointer pressed or entered (its renderCamera; null for a
    // plain screen canvas and for 3D hits: then the main camera).
    Ref<Camera> pressEventCamera;
    Ref<Camera> enterEventCamera;

    bool isPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    // The object currently under the pointer.
    SceneObject* currentTarget() const { return pointerCurrentRaycast.sceneObject.get(); }
};

}  // namespace engine
