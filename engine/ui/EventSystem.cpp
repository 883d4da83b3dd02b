/*
 * Runs one state machine per pointer, keyed by id in pointers_, and sends the resulting events to
 * components found by interface. The frame hook calls process, which refits the canvases, then
 * feeds touches and the primary pointer to processPointer. That raycasts, updates hover through
 * enterExit, then runs press or drag, and finally release. PointerEventData carries the state from
 * frame to frame and is the same object handlers receive, so a handler can change what follows.
 * Objects are held as Ref and looked up again after handlers run, because a handler may destroy
 * them.
 */
#include "engine/ui/EventSystem.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Time.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"

namespace engine {

namespace {

// The handlers of one kind on one object: enabled components on an active object.
template <class H>
std::vector<std::pair<Ref<Component>, H*>> handlersOn(const SceneObject& o) {
    // Pairs each handler with a Ref to its component, since the bare interface pointer cannot tell
    // whether the component still exists.
    std::vector<std::pair<Ref<Component>, H*>> out;
    if (!o.alive() || !o.activeInHierarchy()) return out;
    for (const auto& c : o.components()) {
        if (!c->alive() || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<H*>(c.get())) out.emplace_back(Ref<Component>(c.get()), h);
    }
    return out;
}

template <class H>
bool handles(const SceneObject& o) {
    if (!o.alive() || !o.activeInHierarchy()) return false;
    for (const auto& c : o.components()) {
        if (c->alive() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
    }
    return false;
}

template <class H, class F>
bool execute(SceneObject* o, F&& call) {
    if (!o) return false;
    // The list is gathered before the first call, so handlers that add or remove components do not
    // disturb the loop.
    auto list = handlersOn<H>(*o);
    for (auto& [ref, h] : list) {
        // An earlier handler in this loop may have destroyed or disabled this one.
        if (!ref || !ref->isActiveAndEnabled()) continue;
        try {
            call(*h);
        } catch (const std::exception& e) {
            Log::Error("UI event handler on {0} failed: {1}", o->name(), e.what());
        }
    }
    // True when handlers were found, even if one of them threw or was skipped.
    return !list.empty();
}

// The nearest object from `o` up that handles H.
template <class H>
SceneObject* handlerOf(SceneObject* o) {
    for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
        if (handles<H>(t->sceneObject())) return &t->sceneObject();
    }
    return nullptr;
}

template <class H, class F>
SceneObject* executeHierarchy(SceneObject* o, F&& call) {
    SceneObject* h = handlerOf<H>(o);
    // Only the nearest handling object gets the event; it does not bubble on to objects further
    // up.
    if (h) execute<H>(h, std::forward<F>(call));
    return h;
}

SceneObject* commonRoot(SceneObject* a, SceneObject* b) {
    if (!a || !b) return nullptr;
    std::set<const Transform*> up;
    // Both chains include the object itself, so when one object is an ancestor of the other, that
    // ancestor is the result.
    for (const Transform* t = &a->transform(); t; t = t->parent()) up.insert(t);
    for (const Transform* t = &b->transform(); t; t = t->parent()) {
        if (up.count(t)) return &t->sceneObject();
    }
    return nullptr;
}

Ref<Camera> cameraOf(const RaycastResult& hit) {
    // A nested canvas defers to its root's renderCamera; a collider hit was found through the main
    // camera.
    if (hit.canvas) return hit.canvas->rootCanvas()->renderCamera;
    if (hit.collider) return Ref<Camera>(Camera::main());
    return {};
}

}  // namespace

namespace {
EventSystem* currentSystem = nullptr;
}

EventSystem::EventSystem(FrameHooks& hooks, Input& input) : hooks_(&hooks), input_(&input) {
    hook_ = hooks.addPhaseHook(FramePhase::UIEvents, [this] { process(); });
}

EventSystem::~EventSystem() {
    // The hook captures this, so it must go before the object does; the FrameHooks must therefore
    // outlive the event system.
    hooks_->removePhaseHook(hook_);
    if (currentSystem == this) currentSystem = nullptr;
}

EventSystem& EventSystem::current() {
    if (!currentSystem) throw std::logic_error("no event system is current: create an engine::Engine first");
    return *currentSystem;
}
bool EventSystem::hasCurrent() { return currentSystem != nullptr; }
void EventSystem::setCurrent(EventSystem* system) { currentSystem = system; }

std::vector<RaycastResult> EventSystem::raycastAll(glm::vec2 p) const {
    std::vector<RaycastResult> out;
    const auto canvases = Canvas::rootCanvasesInDrawOrder();
    // Walks draw order backwards, canvases and then graphics, so what was drawn last comes first.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* canvas = *it;
        const auto graphics = canvas->graphicsInDrawOrder();
        for (int i = static_cast<int>(graphics.size()) - 1; i >= 0; --i) {
            Graphic* g = graphics[static_cast<std::size_t>(i)];
            if (!g->raycast(p)) continue;
            RaycastResult r;
            r.sceneObject = Ref<SceneObject>(&g->sceneObject());
            r.graphic = Ref<Graphic>(g);
            r.canvas = Ref<Canvas>(canvas);
            r.screenPosition = p;
            // Canvas world space is screen pixels, so the pointer position serves as the world
            // point.
            r.worldPosition = glm::vec3(p, 0.0f);
            r.sortingOrder = canvas->sortingOrder;
            r.depth = i;
            out.push_back(std::move(r));
        }
    }
    if (Camera* cam = Camera::main()) {
        const Ray ray = cam->screenPointToRay(p);
        // Appended after the UI hits, so raycast, which takes the front entry, returns a collider
        // only when no graphic is hit.
        if (auto hit = BoxCollider::raycastAll(ray, cam->farClipPlane - cam->nearClipPlane)) {
            RaycastResult r;
            r.sceneObject = Ref<SceneObject>(&hit->collider->sceneObject());
            r.collider = hit->collider;
            r.distance = hit->distance;
            r.screenPosition = p;
            r.worldPosition = hit->point;
            out.push_back(std::move(r));
        }
    }
    return out;
}

RaycastResult EventSystem::raycast(glm::vec2 p) const {
    auto all = raycastAll(p);
    return all.empty() ? RaycastResult{} : all.front();
}

bool EventSystem::isPointerOverUI(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && static_cast<bool>(it->second.data.pointerCurrentRaycast.graphic);
}

const PointerEventData* EventSystem::pointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second.data;
}

void EventSystem::process() {
    if (!enabled) return;
    // Must come before the raycasts, so that graphics are tested against rectangles fitted to the
    // current screen.
    Canvas::updateAll();
    Input& in = *input_;

    // Touches: one pointer per finger, forgotten after its release.
    std::set<int> fingers;
    for (const Touch& t : in.touches()) {
        fingers.insert(t.fingerId);
        auto [it, fresh] = pointers_.try_emplace(t.fingerId);
        Pointer& p = it->second;
        if (fresh) p.data.pointerId = t.fingerId;
        // A finger first seen in a later phase still counts as a press, so a touch that begins and
        // ends within one frame gets both down and up.
        const bool began = t.phase == TouchPhase::Began || fresh;
        const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        processPointer(p, t.position, began ? glm::vec2(0.0f) : t.deltaPosition, began, ended,
                       t.phase == TouchPhase::Canceled, true);
        if (ended) pointers_.erase(t.fingerId);
    }
    // A finger that vanished without ending (input cleared): cancel its press.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        if (it->first >= 0 && !fingers.count(it->first)) {
            // Uses the last known position, and canceled is set, so handlers get up and endDrag
            // but neither click nor drop.
            processPointer(it->second, it->second.data.position, glm::vec2(0.0f), false, true, true, true);
            it = pointers_.erase(it);
        } else {
            ++it;
        }
    }

    // The primary pointer, once it has been used.
    const bool pressed = in.pointerPressed(), released = in.pointerReleased(), held = in.pointerHeld();
    const glm::vec2 pos = in.pointerPosition(), delta = in.pointerDelta();
    // Until the pointer shows some activity it rests at (0, 0), and processing it would send enter
    // events to whatever lies in that corner.
    if (!primarySeen_ && (pressed || released || held || delta != glm::vec2(0.0f) || pos != glm::vec2(0.0f))) primarySeen_ = true;
    if (primarySeen_) {
        auto [it, fresh] = pointers_.try_emplace(PointerEventData::kPrimaryPointerId);
        Pointer& p = it->second;
        // Held state lost without a release (input cleared): cancel the press.
        const bool lost = !pressed && !held && !released && (p.data.pointerPress || p.data.pointerDrag);
        // A lost press is passed as both released and canceled, which clears the press state
        // without a click.
        processPointer(p, pos, pressed ? glm::vec2(0.0f) : delta, pressed, released || lost, lost, false);
    }
}

void EventSystem::processPointer(Pointer& p, glm::vec2 position, glm::vec2 delta, bool pressed, bool released,
                                 bool canceled, bool touch) {
    PointerEventData& d = p.data;
    d.position = position;
    d.delta = delta;
    d.pointerCurrentRaycast = raycast(position);
    SceneObject* target = d.currentTarget();
    // Set before enterExit, so enter handlers already see the camera of the new target.
    if (!d.pointerEnter || d.pointerEnter.get() != target) d.enterEventCamera = cameraOf(d.pointerCurrentRaycast);

    enterExit(d, target);
    // The press frame never drags, but a release in the same frame still follows below.
    if (pressed) press(p, target);
    else drag(p);
    if (released) {
        release(p, target, canceled);
        // A lifted finger hovers over nothing, whereas the primary pointer keeps its hover.
        if (touch) enterExit(d, nullptr);
    }
}

void EventSystem::press(Pointer& p, SceneObject* target) {
    PointerEventData& d = p.data;
    d.eligibleForClick = true;
    d.delta = glm::vec2(0.0f);
    d.dragging = false;
    // Reset before the handlers run, so one that clears it during down or initializePotentialDrag
    // keeps its effect for this press.
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    d.pressEventCamera = cameraOf(d.pointerCurrentRaycast);

    SceneObject* pressedObject = executeHierarchy<PointerDownHandler>(target, [&](PointerDownHandler& h) { h.onPointerDown(d); });
    if (!pressedObject) pressedObject = handlerOf<PointerClickHandler>(target);
    const double now = Time::unscaledTime();
    // Measured from press to press on the same object: with the 0.3 s interval, presses at 1.0 and
    // 1.2 s count as 2, and another at 1.6 s starts again at 1.
    if (pressedObject && p.lastPress.get() == pressedObject && now - d.clickTime < clickInterval) ++d.clickCount;
    else d.clickCount = 1;
    d.clickTime = now;
    d.pointerPress = Ref<SceneObject>(pressedObject);
    // Kept apart from pointerPress, which release clears, so the next press can be compared with
    // this one.
    p.lastPress = d.pointerPress;
    d.rawPointerPress = Ref<SceneObject>(target);
    d.pointerDrag = Ref<SceneObject>(handlerOf<DragHandler>(target));
    execute<InitializePotentialDragHandler>(d.pointerDrag.get(),
                                            [&](InitializePotentialDragHandler& h) { h.onInitializePotentialDrag(d); });
}

void EventSystem::drag(Pointer& p) {
    PointerEventData& d = p.data;
    if (!d.pointerPress && !d.pointerDrag && !d.eligibleForClick) return;
    const glm::vec2 moved = d.position - d.pressPosition;
    // Compares squares to avoid a root: a move of (6, 8) gives 100, which just reaches a threshold
    // of 10.
    const bool beyond = glm::dot(moved, moved) >= pixelDragThreshold * pixelDragThreshold;
    // Done before the early return, so moving too far costs the click even without a drag object.
    // Moving back does not restore it.
    if (beyond) d.eligibleForClick = false;
    SceneObject* dragObject = d.pointerDrag.get();
    if (!dragObject || !d.isPointerMoving()) return;
    if (!d.dragging && (beyond || !d.useDragThreshold)) {
        execute<BeginDragHandler>(dragObject, [&](BeginDragHandler& h) { h.onBeginDrag(d); });
        // Set after the beginDrag handlers, which therefore still see dragging as false.
        d.dragging = true;
    }
    if (!d.dragging) return;
    // The press belongs to another object, such as a button inside a draggable list, so it is
    // released early and the drag takes over.
    if (d.pointerPress.get() != dragObject) {
        execute<PointerUpHandler>(d.pointerPress.get(), [&](PointerUpHandler& h) { h.onPointerUp(d); });
        d.eligibleForClick = false;
        d.pointerPress.reset();
        d.rawPointerPress.reset();
    }
    // Read again from the Ref, as the handlers above may have destroyed the object.
    if (d.pointerDrag) execute<DragHandler>(d.pointerDrag.get(), [&](DragHandler& h) { h.onDrag(d); });
}

void EventSystem::release(Pointer& p, SceneObject* target, bool canceled) {
    PointerEventData& d = p.data;
    SceneObject* pressedObject = d.pointerPress.get();
    execute<PointerUpHandler>(pressedObject, [&](PointerUpHandler& h) { h.onPointerUp(d); });
    // False when an up handler destroyed the pressed object or cleared pointerPress.
    const bool stillPressed = pressedObject && d.pointerPress.get() == pressedObject;
    // The release must resolve to the same click handler as the press, so sliding off a button
    // before letting go gives no click. Click and drop exclude each other.
    if (!canceled && stillPressed && d.eligibleForClick && handlerOf<PointerClickHandler>(target) == pressedObject) {
        execute<PointerClickHandler>(pressedObject, [&](PointerClickHandler& h) { h.onPointerClick(d); });
    } else if (!canceled && d.pointerDrag && d.dragging) {
        executeHierarchy<DropHandler>(target, [&](DropHandler& h) { h.onDrop(d); });
    }
    // The press is cleared before endDrag goes out, while dragging and pointerDrag stay set until
    // its handlers have run.
    d.eligibleForClick = false;
    d.pointerPress.reset();
    d.rawPointerPress.reset();
    if (d.pointerDrag && d.dragging) execute<EndDragHandler>(d.pointerDrag.get(), [&](EndDragHandler& h) { h.onEndDrag(d); });
    d.dragging = false;
    d.pointerDrag.reset();
}

void EventSystem::enterExit(PointerEventData& d, SceneObject* newEnter) {
    auto exitObject = [&](SceneObject* o) { execute<PointerExitHandler>(o, [&](PointerExitHandler& h) { h.onPointerExit(d); }); };
    if (!newEnter || !d.pointerEnter) {
        // Moved out first, so the loop runs on a local list while handlers see an empty hovered.
        // This also covers a previous target that was destroyed: its surviving ancestors still get
        // their exit.
        auto hovered = std::move(d.hovered);
        d.hovered.clear();
        for (const auto& h : hovered) exitObject(h.get());
        if (!newEnter) {
            d.pointerEnter.reset();
            return;
        }
    }
    if (d.pointerEnter && d.pointerEnter.get() == newEnter) return;
    SceneObject* common = commonRoot(d.pointerEnter.get(), newEnter);
    if (SceneObject* old = d.pointerEnter.get()) {
        // Stops below the common ancestor: moving between two children of one panel exits the
        // first and enters the second, and the panel gets neither event.
        for (const Transform* t = &old->transform(); t && &t->sceneObject() != common; t = t->parent()) {
            SceneObject* o = &t->sceneObject();
            exitObject(o);
            std::erase_if(d.hovered, [o](const Ref<SceneObject>& r) { return !r || r.get() == o; });
        }
    }
    d.pointerEnter = Ref<SceneObject>(newEnter);
    // Enters run from the target upwards. With no previous target common is null, so the walk
    // reaches the root.
    for (const Transform* t = &newEnter->transform(); t && &t->sceneObject() != common; t = t->parent()) {
        SceneObject* o = &t->sceneObject();
        execute<PointerEnterHandler>(o, [&](PointerEnterHandler& h) { h.onPointerEnter(d); });
        d.hovered.emplace_back(o);
    }
}

}  // namespace engine
