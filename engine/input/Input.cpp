/*
 * Queues injected touch, pointer and key events and releases them step by step into the state that
 * the getters read. Injection checks an event against the state that will hold once the queue has
 * drained, not against the current frame, and changes only the queues. applyFrame() is what moves
 * events into touches_, pointer_ and keys_, so nothing injected is visible before it runs.
 * One-frame flags and deltas last until the next applyFrame() resets them.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

std::atomic<Input*> currentInput{nullptr};

bool finite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string describe(glm::vec2 p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Shared by injection, which marks the finger as up, and applyFrame(), which drops the touch a
// frame later; both must agree on which phases are final.
bool ends(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

}  // namespace

std::string_view toString(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    return "?";
}

std::string_view toString(Key key) {
    switch (key) {
        case Key::Back: return "Back";
        case Key::Enter: return "Enter";
        case Key::Space: return "Space";
    }
    return "?";
}

std::string_view toString(PointerAction action) {
    switch (action) {
        case PointerAction::Down: return "Down";
        case PointerAction::Move: return "Move";
        case PointerAction::Up: return "Up";
    }
    return "?";
}

Input::~Input() {
    Input* self = this;
    // Leaves the global pointer alone when another instance has been made current in the meantime.
    currentInput.compare_exchange_strong(self, nullptr);
}

Input& Input::current() {
    Input* input = currentInput.load();
    if (input == nullptr) throw std::logic_error("Input::current(): no input is running");
    return *input;
}

bool Input::hasCurrent() { return currentInput.load() != nullptr; }

void Input::setCurrent(Input* input) { currentInput.store(input); }

void Input::injectTouch(int fingerId, TouchPhase phase, glm::vec2 position) {
    const std::string what = "Touch " + std::string(toString(phase)) + " of finger " + std::to_string(fingerId);
    if (!finite(position)) throw std::invalid_argument(what + ": position " + describe(position) + " is not finite");
    if (phase == TouchPhase::Stationary) {
        throw std::invalid_argument(what + ": Stationary is derived, not injected");
    }
    // Creates the entry when the finger is new, so the checks that need no queue come first and
    // leave nothing behind when they throw.
    FingerQueue& queue = fingerQueues_[fingerId];
    if (phase == TouchPhase::Began) {
        // Tests the state after the queue, so Began, Ended, Began can be injected for one finger
        // between two frames, while Began, Began is refused.
        if (queue.downAfterQueue) throw std::invalid_argument(what + ": the finger is already down");
        queue.downAfterQueue = true;
    } else {
        if (!queue.downAfterQueue) {
            // Removes the entry that the lookup above may just have created. One with waiting
            // events, such as a queued Began and Ended, has to stay.
            if (queue.events.empty()) fingerQueues_.erase(fingerId);
            throw std::invalid_argument(what + ": the finger is not down");
        }
        if (ends(phase)) queue.downAfterQueue = false;
    }
    queue.events.push_back({phase, position});
}

void Input::injectPointer(PointerAction action, glm::vec2 position) {
    const std::string what = "Pointer " + std::string(toString(action));
    if (!finite(position)) throw std::invalid_argument(what + ": position " + describe(position) + " is not finite");
    // Move has no check of its own: it is valid with the pointer up, as hovering, as well as down.
    if (action == PointerAction::Down) {
        if (pointerDownAfterQueue_) throw std::invalid_argument(what + ": the pointer is already down");
        pointerDownAfterQueue_ = true;
    } else if (action == PointerAction::Up) {
        if (!pointerDownAfterQueue_) throw std::invalid_argument(what + ": the pointer is not down");
        pointerDownAfterQueue_ = false;
    }
    pointerQueue_.push_back({action, position});
}

void Input::injectKey(Key key, bool down) {
    KeyQueue& queue = keyQueues_[key];
    // A new entry starts as up, so releasing a key that was never pressed is refused too.
    if (queue.downAfterQueue == down) {
        const std::string what = "Key " + std::string(toString(key)) + (down ? " down" : " up");
        throw std::invalid_argument(what + (down ? ": the key is already down" : ": the key is not down"));
    }
    queue.downAfterQueue = down;
    queue.events.push_back(down);
}

void Input::applyTouchEvent(int fingerId, const TouchEvent& event) {
    if (event.phase == TouchPhase::Began) {
        // applyFrame() has already removed a touch that ended, so a finger that begins again does
        // not appear twice.
        touches_.push_back({fingerId, event.position, glm::vec2(0.0f), TouchPhase::Began});
        return;
    }
    auto it = std::find_if(touches_.begin(), touches_.end(), [fingerId](const Touch& t) { return t.fingerId == fingerId; });
    if (it == touches_.end()) return;  // cannot happen: injection checks the finger is down
    // Must be computed before the position is overwritten: from (100, 200) to (130, 190) the delta
    // is (30, -10).
    it->deltaPosition = event.position - it->position;
    it->position = event.position;
    it->phase = event.phase;
}

// The order matters: finished touches go first, the rest are reset, and only then are events
// applied. With Began, Moved and Ended queued for one finger, three frames show one phase each and
// the fourth no longer has the touch.
void Input::applyFrame() {
    // Touches that ended last frame are gone; the rest hold still unless an event says otherwise.
    std::erase_if(touches_, [](const Touch& t) { return ends(t.phase); });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
    }
    // The map iterates by finger id, so touches that begin in the same frame are appended in id
    // order, not in injection order.
    for (auto it = fingerQueues_.begin(); it != fingerQueues_.end();) {
        FingerQueue& queue = it->second;
        if (!queue.events.empty()) {
            applyTouchEvent(it->first, queue.events.front());
            queue.events.pop_front();
        }
        // An entry without events must stay while the finger is down, because its flag is what
        // lets the next Moved or Ended be accepted.
        if (queue.events.empty() && !queue.downAfterQueue) {
            it = fingerQueues_.erase(it);
        } else {
            ++it;
        }
    }

    // These three describe one frame only; held and position carry over.
    pointer_.pressed = false;
    pointer_.released = false;
    pointer_.delta = glm::vec2(0.0f);
    if (!pointerQueue_.empty()) {
        PointerEvent event = pointerQueue_.front();
        pointerQueue_.pop_front();
        switch (event.action) {
            case PointerAction::Down:
                pointer_.pressed = true;
                pointer_.held = true;
                break;
            case PointerAction::Move:
                pointer_.delta = event.position - pointer_.position;
                break;
            case PointerAction::Up:
                pointer_.delta = event.position - pointer_.position;
                pointer_.held = false;
                pointer_.released = true;
                break;
        }
        // Set after the switch because Move and Up subtract the old position. A press also lands
        // here, so a jump from (0, 0) to (500, 300) on Down changes the position but leaves the
        // delta at zero.
        pointer_.position = event.position;
    }

    // Resets the edges for each known key while held stays. A press and release queued together
    // thus show as down in one frame, up in the next, and neither after that.
    for (auto& [key, state] : keys_) {
        state.down = false;
        state.up = false;
    }
    for (auto& [key, queue] : keyQueues_) {
        if (queue.events.empty()) continue;
        bool down = queue.events.front();
        queue.events.pop_front();
        KeyState& state = keys_[key];
        state.held = down;
        state.down = down;
        state.up = !down;
    }
}

// Also forgets which fingers, keys and pointer are down, without reporting an Ended or a release.
// A finger still on the screen has to begin again before its Moved is accepted.
void Input::clear() {
    fingerQueues_.clear();
    pointerQueue_.clear();
    pointerDownAfterQueue_ = false;
    keyQueues_.clear();
    touches_.clear();
    pointer_ = PointerState{};
    keys_.clear();
}

// The reference points into touches_, so it must not be kept past the next applyFrame() or
// clear().
const Touch& Input::getTouch(int index) const {
    if (index < 0 || index >= touchCount()) {
        throw std::out_of_range("Input::getTouch(" + std::to_string(index) + "): " + std::to_string(touchCount()) +
                                " touches this frame");
    }
    return touches_[static_cast<std::size_t>(index)];
}

// Keys get an entry with their first applied event; one without an entry reads as not held.
bool Input::getKey(Key key) const {
    auto it = keys_.find(key);
    return it != keys_.end() && it->second.held;
}

bool Input::getKeyDown(Key key) const {
    auto it = keys_.find(key);
    return it != keys_.end() && it->second.down;
}

bool Input::getKeyUp(Key key) const {
    auto it = keys_.find(key);
    return it != keys_.end() && it->second.up;
}

// The sum is not the number of frames needed: three events of one finger and two pointer events
// count as five but drain in three frames.
std::size_t Input::queuedEvents() const {
    std::size_t n = pointerQueue_.size();
    for (const auto& [id, queue] : fingerQueues_) n += queue.events.size();
    for (const auto& [key, queue] : keyQueues_) n += queue.events.size();
    return n;
}

}  // namespace engine
