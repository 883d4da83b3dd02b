/*
 * Moves the content by writing its anchoredPosition, from drag events, from the normalized setters
 * and from onFrame. The limits come from updateBounds, which measures both rectangles in the
 * viewport's local space, and calculateOffset turns them into the correction that brings the
 * content back to an edge. A drag records its start in onBeginDrag, places the content in onDrag
 * and leaves the remaining velocity to onFrame. onFrame moves the content, samples the drag
 * velocity and then notifies, in that order, because the last two compare against the state stored
 * by the previous notification.
 */
#include "engine/ui/ScrollRect.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/UiGeometry.h"

namespace engine {

namespace {

// Maps a distance past the edge to a shorter one with the same sign that approaches viewSize but
// doesn't pass it. For 100 past in a view of 200: 100 * 0.55 / 200 = 0.275, and (1 - 1 / 1.275) *
// 200 is about 43.
float rubberDelta(float overStretching, float viewSize) {
    if (!(viewSize > 0.0f)) return 0.0f;
    return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards `target` taking about smoothTime seconds.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division below finite when elasticity is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // A polynomial approximation of e^-x, which stays between 0 and 1 for any dt of zero or more.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    if ((target - current > 0.0f) == (output > target)) {  // no overshoot
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0.0f;
    }
    return output;
}

}  // namespace

ScrollRect::ScrollRect() = default;

RectTransform* ScrollRect::viewRect() const {
    if (viewport) return viewport.get();
    return sceneObject().rectTransform();
}

// The content's corners go through world space, so its scale and rotation count, and the result is
// the box around them. Without a view rectangle both results are empty; without content only
// contentRect is.
void ScrollRect::updateBounds(Rect& view, Rect& contentRect) const {
    view = {};
    contentRect = {};
    RectTransform* v = viewRect();
    RectTransform* c = content.get();
    if (!v) return;
    view = v->rect();
    if (!c) return;
    glm::vec3 corners[4];
    c->getWorldCorners(corners);
    const glm::mat4 toView = v->worldToLocalMatrix();
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const auto& w : corners) {
        glm::vec2 p(toView * glm::vec4(w, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    glm::vec2 size = hi - lo;
    glm::vec2 center = (lo + hi) * 0.5f;
    const glm::vec2 excess = view.size() - size;
    for (int a = 0; a < 2; ++a) {
        // Grows small content to the view's size while holding its pivot in place. With a view of
        // 100, content at 0..60 and pivot 0, the excess is 40, the centre goes from 30 to 50 and
        // the result is 0..100.
        if (excess[a] > 0) {
            center[a] -= excess[a] * (c->pivot[a] - 0.5f);
            size[a] = view.size()[a];
        }
    }
    contentRect = {center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y};
}

Rect ScrollRect::viewBounds() const {
    Rect v, c;
    updateBounds(v, c);
    return v;
}

Rect ScrollRect::contentBounds() const {
    Rect v, c;
    updateBounds(v, c);
    return c;
}

// Returns what must be added after moving the content by delta so that it covers the view again;
// zero when no edge is inside the view. With a view of 0..100 and content at 0..300, a delta of
// +20 puts the left edge at 20, so the offset is -20.
glm::vec2 ScrollRect::calculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0.0f);
    if (movementType == MovementType::Unrestricted || !content) return offset;
    Rect view, c;
    updateBounds(view, c);
    const glm::vec2 lo = c.min() + delta, hi = c.max() + delta;
    if (horizontal) {
        if (lo.x > view.x) offset.x = view.x - lo.x;
        else if (hi.x < view.max().x) offset.x = view.max().x - hi.x;
    }
    if (vertical) {
        if (hi.y < view.max().y) offset.y = view.max().y - hi.y;
        else if (lo.y > view.y) offset.y = view.y - lo.y;
    }
    // What is left of the bounds' trip through the transforms is noise, not an offset.
    for (int a = 0; a < 2; ++a) {
        if (std::abs(offset[a]) < 1e-3f) offset[a] = 0.0f;
    }
    return offset;
}

void ScrollRect::setContentAnchoredPosition(glm::vec2 position) {
    RectTransform* c = content.get();
    if (!c) return;
    // A disabled axis keeps its present position, whatever the caller worked out for it.
    if (!horizontal) position.x = c->anchoredPosition.x;
    if (!vertical) position.y = c->anchoredPosition.y;
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    c->anchoredPosition = position;
}

float ScrollRect::normalizedOf(int axis) const {
    Rect view, c;
    updateBounds(view, c);
    const float contentSize = c.size()[axis], viewSize = view.size()[axis];
    const float viewMin = view.min()[axis], contentMin = c.min()[axis];
    // With nothing to scroll the division below would be by about zero, so the answer is one of
    // the two ends.
    if (contentSize <= viewSize + 1e-4f) return viewMin > contentMin + 1e-4f ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize - viewSize);
}

// The value isn't clamped, so one outside 0..1 places the content past its edge. With a view of
// 0..100, content 300 long and a value of 0.5, hidden is 200 and the content's minimum must lie at
// -100; the position shifts by the difference from where it is now.
void ScrollRect::setNormalized(float value, int axis) {
    RectTransform* ct = content.get();
    if (!ct || !std::isfinite(value)) return;
    Rect view, c;
    updateBounds(view, c);
    const float hidden = c.size()[axis] - view.size()[axis];
    const float contentMinWanted = view.min()[axis] - value * hidden;
    const float next = ct->anchoredPosition[axis] + (contentMinWanted - c.min()[axis]);
    // A change of 0.01 or less is skipped and leaves the velocity alone, so writing back the
    // current position doesn't stop a moving content.
    if (std::abs(ct->anchoredPosition[axis] - next) > 0.01f) {
        ct->anchoredPosition[axis] = next;
        velocity_[axis] = 0.0f;
    }
}

glm::vec2 ScrollRect::normalizedPosition() const { return {normalizedOf(0), normalizedOf(1)}; }
void ScrollRect::normalizedPosition(glm::vec2 value) {
    setNormalized(value.x, 0);
    setNormalized(value.y, 1);
}
float ScrollRect::horizontalNormalizedPosition() const { return normalizedOf(0); }
void ScrollRect::horizontalNormalizedPosition(float value) { setNormalized(value, 0); }
float ScrollRect::verticalNormalizedPosition() const { return normalizedOf(1); }
void ScrollRect::verticalNormalizedPosition(float value) { setNormalized(value, 1); }

// Runs at the press, so pressing a coasting content halts it even if no drag follows.
void ScrollRect::onInitializePotentialDrag(PointerEventData&) { velocity_ = glm::vec2(0.0f); }

void ScrollRect::onBeginDrag(PointerEventData& e) {
    RectTransform* v = viewRect();
    if (!isActiveAndEnabled() || !v || !content) return;
    auto local = UiGeometry::screenToLocal(*v, e.position);
    if (!local) return;
    // onDrag measures from these two start points, not from the previous event, so rounding
    // doesn't build up. If the conversion above fails, dragging_ stays unset and onDrag ignores
    // the gesture.
    pointerStartLocal_ = *local;
    contentStartPosition_ = content->anchoredPosition;
    dragging_ = true;
}

void ScrollRect::onDrag(PointerEventData& e) {
    RectTransform* v = viewRect();
    if (!dragging_ || !isActiveAndEnabled() || !v || !content) return;
    auto local = UiGeometry::screenToLocal(*v, e.position);
    if (!local) return;
    glm::vec2 position = contentStartPosition_ + (*local - pointerStartLocal_);
    // The bounds describe the content where it is now, so the wanted move is passed relative to
    // the current position.
    const glm::vec2 offset = calculateOffset(position - content->anchoredPosition);
    position += offset;
    // The offset has already put the content back at its edge; subtracting the rubber distance
    // lets it out again by less. Pulled 100 past in a view of 200, offset is -100, rubberDelta
    // gives about -43, and the content ends 43 past the edge.
    if (movementType == MovementType::Elastic) {
        const Rect view = viewBounds();
        if (offset.x != 0.0f) position.x -= rubberDelta(offset.x, view.width);
        if (offset.y != 0.0f) position.y -= rubberDelta(offset.y, view.height);
    }
    setContentAnchoredPosition(position);
}

void ScrollRect::onEndDrag(PointerEventData&) { dragging_ = false; }

// Forces a notification on the first frame after enabling, even if nothing moved.
void ScrollRect::onEnable() { hasPrev_ = false; }

void ScrollRect::onDisable() {
    dragging_ = false;
    velocity_ = glm::vec2(0.0f);
}

void ScrollRect::onFrame() {
    RectTransform* c = content.get();
    if (!c) return;
    const float dt = Time::unscaledDeltaTime();
    const glm::vec2 offset = calculateOffset(glm::vec2(0.0f));
    if (dt > 0.0f && !dragging_ && (offset != glm::vec2(0.0f) || velocity_ != glm::vec2(0.0f))) {
        glm::vec2 position = c->anchoredPosition;
        for (int a = 0; a < 2; ++a) {
            if (movementType == MovementType::Elastic && offset[a] != 0.0f) {
                // The spring only creeps towards its target, so the last hundredth is closed in
                // one step.
                if (std::abs(offset[a]) < 0.01f) {
                    position[a] += offset[a];
                    velocity_[a] = 0.0f;
                    continue;
                }
                float speed = velocity_[a];
                position[a] = smoothDamp(c->anchoredPosition[a], c->anchoredPosition[a] + offset[a], speed, elasticity, dt);
                if (std::abs(speed) < 1.0f) speed = 0.0f;
                velocity_[a] = speed;
            } else if (inertia) {
                // Raising the rate to dt makes the decay independent of frame rate: at 0.135, a
                // velocity of 1000 is 135 after one second however many frames that took.
                velocity_[a] *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
                if (std::abs(velocity_[a]) < 1.0f) velocity_[a] = 0.0f;
                position[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0.0f;
            }
        }
        // The bounds still belong to the old position, because nothing has been written to the
        // content yet; hence the difference as delta.
        if (movementType == MovementType::Clamped) position += calculateOffset(position - c->anchoredPosition);
        setContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0.0f) {
        // Blends the drag speed over several frames so one uneven frame doesn't decide the release
        // velocity. At dt = 0.02 a fifth of the new speed is taken; from 0.1 seconds up, all of
        // it.
        const glm::vec2 fresh = (c->anchoredPosition - prevPosition_) / dt;
        velocity_ = velocity_ + (fresh - velocity_) * std::min(1.0f, dt * 10.0f);
    }
    Rect view, contentRect;
    updateBounds(view, contentRect);
    if (!hasPrev_ || !(view == prevView_) || !(contentRect == prevContent_) || c->anchoredPosition != prevPosition_) {
        onValueChanged.invoke(normalizedPosition());
        // Stored after the listeners run, so a move they make themselves counts as already
        // reported.
        updatePrevData();
    }
}

void ScrollRect::updatePrevData() {
    if (content) prevPosition_ = content->anchoredPosition;
    updateBounds(prevView_, prevContent_);
    hasPrev_ = true;
}

}  // namespace engine
