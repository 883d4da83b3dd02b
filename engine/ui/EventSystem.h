#pragma once
// The event system: turns the primary pointer and every touch into pointer events on
// scene objects. One per engine, run in the frame's UI events phase (right after input).
//
// Each frame, for each pointer, a raycast finds the topmost target under it: UI graphics
// first (root canvases from the highest sortingOrder down, ties by hierarchy order, later
// drawn on top; within a canvas the graphic drawn last; only enabled raycast targets on
// active objects whose fade groups block raycasts and whose masks contain the point), and
// when no graphic is hit, the nearest BoxCollider along Camera::main()'s ray.
//
// Events, in the order they go out within a frame:
//   enter / exit   each object the pointer enters or leaves (the target and its ancestors
//                  up to the common ancestor with the previous target). The primary pointer
//                  hovers; a touch enters at its press and exits everything at its release.
//   down           at the press, to the nearest down handler from the target up. That
//                  object (or, when none handles down, the nearest click handler) becomes
//                  pointerPress. The nearest drag handler becomes pointerDrag and gets
//                  initializePotentialDrag.
//   beginDrag      once the pointer has moved pixelDragThreshold (10) pixels from the press
//                  (at once when a handler cleared useDragThreshold), to pointerDrag; then
//                  drag on every movement. When the drag object is not the pressed object,
//                  the pressed object gets up and loses the press (no click).
//   up             at the release, to pointerPress.
//   click          at the release, to pointerPress when it is also the nearest click
//                  handler of the target under the pointer, and the pointer never moved
//                  pixelDragThreshold pixels from the press.
//   drop           at the release of a drag (no click), to the nearest drop handler of the
//                  target; then endDrag to pointerDrag.
// A touch that is canceled gets up and endDrag but no click or drop. A handler's exception
// is logged with its object's name and the other handlers still run.
#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/ui/PointerEventData.h"

namespace engine {

class FrameHooks;
class Input;

class EventSystem {
public:
    // Processes `input`'s pointers in the UIEvents phase of `hooks`.
    EventSystem(FrameHooks& hooks, Input& input);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The running engine's event system; std::logic_error without an engine.
    static EventSystem& current();
    static bool hasCurrent();
    static void setCurrent(EventSystem* system);

    bool enabled = true;
    float pixelDragThreshold = 10.0f;
    double clickInterval = 0.3;  // seconds between presses that count as one multi-click

    // One frame of pointer events (the engine calls it; tests may too).
    void process();

    // Every hit at a screen point, topmost first: UI graphics, then the nearest collider.
    std::vector<RaycastResult> raycastAll(glm::vec2 screenPoint) const;
    // The topmost hit (invalid when nothing is under the point).
    RaycastResult raycast(glm::vec2 screenPoint) const;

    // Whether a pointer is over a UI graphic (PointerEventData::kPrimaryPointerId or a
    // touch's finger id).
    bool isPointerOverUI(int pointerId = PointerEventData::kPrimaryPointerId) const;
    // The pointer's data, nullptr for a pointer not known now.
    const PointerEventData* pointerData(int pointerId) const;

private:
    struct Pointer {
        PointerEventData data;
        Ref<SceneObject> lastPress;
    };
    void processPointer(Pointer& p, glm::vec2 position, glm::vec2 delta, bool pressed, bool released, bool canceled,
                        bool touch);
    void press(Pointer& p, SceneObject* target);
    void drag(Pointer& p);
    void release(Pointer& p, SceneObject* target, bool canceled);
    void enterExit(PointerEventData& d, SceneObject* newEnter);

    FrameHooks* hooks_;
    Input* input_;
    std::uint64_t hook_ = 0;
    std::map<int, Pointer> pointers_;
    bool primarySeen_ = false;
};

}  // namespace engine
