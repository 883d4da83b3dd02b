#pragma once
// Touches, the primary pointer and keys, as one frame sees them.
//
// Platform code, tests and drive scripts inject events at any time (main thread); they queue
// and the frame loop's applyFrame() turns them into the frame's state. So that no phase is
// ever lost, one applyFrame() takes at most one queued event per touch finger, one pointer
// event and one event per key; the rest wait, in order, for the following frames. A touch
// that began and ended between two frames is therefore seen as Began, then Ended.
//
// Screen positions are in pixels, origin at the bottom-left.
//
// Injected events must make sense against what is already queued: a finger that is down
// cannot begin again, a finger that is up cannot move or end, a held key cannot be pressed
// again, a released pointer cannot be released again; positions must be finite. Such events
// are refused with std::invalid_argument and nothing is queued.
#include <glm/vec2.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};  // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// Back is the back key (escape on a keyboard). New keys are simply added at the end.
enum class Key { Back, Enter, Space };

enum class PointerAction { Down, Move, Up };

std::string_view toString(TouchPhase phase);
std::string_view toString(Key key);
std::string_view toString(PointerAction action);

class Input {
public:
    Input() = default;
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The instance the frame loop runs; current() throws std::logic_error when none is set.
    static Input& current();
    static bool hasCurrent();
    static void setCurrent(Input* input);

    // Injection. Touch phases: Began, Moved, Ended, Canceled (Stationary is derived).
    void injectTouch(int fingerId, TouchPhase phase, glm::vec2 position);
    void injectPointer(PointerAction action, glm::vec2 position);
    void injectKey(Key key, bool down);

    // Called once per frame by the frame loop, at the input phase.
    void applyFrame();

    // Drops queued events and all state.
    void clear();

    // Touches of this frame, in the order they began. A touch that ended or was canceled
    // shows once with that phase and is gone the frame after.
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& getTouch(int index) const;  // std::out_of_range on a bad index
    const std::vector<Touch>& touches() const { return touches_; }

    // The primary pointer. A press carries no delta: only movement while down or hovering does.
    glm::vec2 pointerPosition() const { return pointer_.position; }
    glm::vec2 pointerDelta() const { return pointer_.delta; }
    bool pointerPressed() const { return pointer_.pressed; }    // went down this frame
    bool pointerHeld() const { return pointer_.held; }
    bool pointerReleased() const { return pointer_.released; }  // went up this frame

    bool getKey(Key key) const;      // held
    bool getKeyDown(Key key) const;  // pressed this frame
    bool getKeyUp(Key key) const;    // released this frame

    // Events still waiting for a frame (all kinds together).
    std::size_t queuedEvents() const;

private:
    struct TouchEvent {
        TouchPhase phase;
        glm::vec2 position;
    };
    struct PointerEvent {
        PointerAction action;
        glm::vec2 position;
    };
    struct FingerQueue {
        std::deque<TouchEvent> events;
        bool downAfterQueue = false;  // whether the finger is down once every queued event applied
    };
    struct PointerState {
        glm::vec2 position{0.0f};
        glm::vec2 delta{0.0f};
        bool pressed = false;
        bool held = false;
        bool released = false;
    };
    struct KeyState {
        bool held = false;
        bool down = false;
        bool up = false;
    };
    struct KeyQueue {
        std::deque<bool> events;
        bool downAfterQueue = false;
    };

    void applyTouchEvent(int fingerId, const TouchEvent& event);

    std::map<int, FingerQueue> fingerQueues_;
    std::deque<PointerEvent> pointerQueue_;
    bool pointerDownAfterQueue_ = false;
    std::map<Key, KeyQueue> keyQueues_;

    std::vector<Touch> touches_;
    PointerState pointer_;
    std::map<Key, KeyState> keys_;
};

}  // namespace engine
