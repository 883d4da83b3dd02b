/*
 * Turns a window's mouse and key events into pointer, touch and key injections on one Input. A
 * cursor move is converted to screen pixels and kept in cursor_; button and Ctrl changes inject at
 * that kept point, so the move must arrive before the press it belongs to. The touch flags
 * remember which fingers were begun, so moves and ends go only to those.
 */
#include "engine/render/WindowInput.h"

#include <stdexcept>

#include "engine/input/Input.h"

namespace engine {

template <class F>
void WindowInput::quietly(F&& inject) {
    try {
        inject();
    } catch (const std::invalid_argument&) {
        // Input refuses events that do not fit its state: nothing to do but drop them.
    }
}

// Sizes that are not positive keep the previous ones, so toScreen never divides by zero. The view
// is reset too, so view() has to be called again after this.
void WindowInput::sizes(glm::vec2 window, glm::vec2 screen) {
    if (window.x > 0 && window.y > 0) window_ = window;
    if (screen.x > 0 && screen.y > 0) screen_ = screen;
    viewOffset_ = glm::vec2(0.0f);
    viewSize_ = window_;
}

void WindowInput::view(glm::vec2 offset, glm::vec2 size) {
    if (size.x <= 0 || size.y <= 0) return;
    viewOffset_ = offset;
    viewSize_ = size;
}

glm::vec2 WindowInput::toScreen(glm::vec2 p) const {
    const glm::vec2 in = p - viewOffset_;
    // With a 400x800 view and an 800x1600 screen, the view point (100, 200) becomes (200, 1200): y
    // is flipped, then scaled.
    return {in.x * screen_.x / viewSize_.x, (viewSize_.y - in.y) * screen_.y / viewSize_.y};
}

void WindowInput::cursorMoved(glm::vec2 windowPoint) {
    cursor_ = toScreen(windowPoint);
    quietly([&] { input_.injectPointer(PointerAction::Move, cursor_); });
    if (touch0_) quietly([&] { input_.injectTouch(0, TouchPhase::Moved, cursor_); });
    if (touch1_) quietly([&] { input_.injectTouch(1, TouchPhase::Moved, mirrored(cursor_)); });
}

void WindowInput::leftButton(bool down, bool ctrlHeld) {
    ctrl_ = ctrlHeld;
    if (down == button_) return;
    button_ = down;
    if (down) {
        quietly([&] { input_.injectPointer(PointerAction::Down, cursor_); });
        quietly([&] { input_.injectTouch(0, TouchPhase::Began, cursor_); });
        touch0_ = true;
        if (ctrl_) {
            quietly([&] { input_.injectTouch(1, TouchPhase::Began, mirrored(cursor_)); });
            touch1_ = true;
        }
        return;
    }
    quietly([&] { input_.injectPointer(PointerAction::Up, cursor_); });
    if (touch0_) quietly([&] { input_.injectTouch(0, TouchPhase::Ended, cursor_); });
    if (touch1_) quietly([&] { input_.injectTouch(1, TouchPhase::Ended, mirrored(cursor_)); });
    touch0_ = touch1_ = false;
}

void WindowInput::ctrl(bool down) {
    ctrl_ = down;
    if (!button_) return;
    if (down && !touch1_) {
        quietly([&] { input_.injectTouch(1, TouchPhase::Began, mirrored(cursor_)); });
        touch1_ = true;
    } else if (!down && touch1_) {
        quietly([&] { input_.injectTouch(1, TouchPhase::Ended, mirrored(cursor_)); });
        touch1_ = false;
    }
}

void WindowInput::escape(bool down) {
    // Held keys may repeat their down event; only changes are passed on.
    if (down == escape_) return;
    escape_ = down;
    quietly([&] { input_.injectKey(Key::Back, down); });
}

}  // namespace engine
