#pragma once
// How a desktop window's mouse and keyboard stand in for a phone's touch screen: the mouse is
// the primary pointer and, while its left button is down, touch 0; holding Ctrl while it is
// down adds touch 1 at the point mirrored through the screen's centre, so dragging pinches
// and turns about the centre; Escape is the back key. Positions arrive in window coordinates
// (origin top left, in the window's own units) and go into Input in screen pixels (origin
// bottom left), scaled to the screen size.
//
// Events that Input would refuse (a finger that is already down, say) are dropped. Main thread only.
#include <glm/vec2.hpp>

namespace engine {

class Input;

class WindowInput {
public:
    explicit WindowInput(Input& input) : input_(input) {}

    // The window's size in its own units and the screen's in pixels; the screen fills the
    // window until view() says where it is shown.
    void sizes(glm::vec2 window, glm::vec2 screen);
    // Where in the window (its own units, from the top left) the screen is shown: a portrait
    // screen in a landscape window lies between bars.
    void view(glm::vec2 offset, glm::vec2 size);

    void cursorMoved(glm::vec2 windowPoint);
    void leftButton(bool down, bool ctrl);
    void ctrl(bool down);
    void escape(bool down);

    bool fingerDown(int finger) const { return finger == 0 ? touch0_ : finger == 1 ? touch1_ : false; }

private:
    glm::vec2 toScreen(glm::vec2 windowPoint) const;
    glm::vec2 mirrored(glm::vec2 screenPoint) const { return screen_ - screenPoint; }
    template <class F>
    void quietly(F&& inject);

    Input& input_;
    glm::vec2 window_{1.0f}, screen_{1.0f};
    glm::vec2 viewOffset_{0.0f}, viewSize_{1.0f};
    glm::vec2 cursor_{0.0f};  // screen pixels
    bool button_ = false, touch0_ = false, touch1_ = false, ctrl_ = false, escape_ = false;
};

}  // namespace engine
