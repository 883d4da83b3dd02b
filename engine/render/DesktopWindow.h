#pragma once
// A desktop window (GLFW) that shows the app: an OpenGL ES 3.0 context a ScreenRenderer draws
// in, which then shows every frame it draws. The window's mouse and keyboard reach Input as the
// pointer, touches and the back key (WindowInput); its drawable size is the device's screen
// size, so resizing it resizes the screen and the canvases follow; closing it asks the app to
// quit. Events are read after each frame is shown, for the next frame.
//
// Main thread only; one window at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Result.h"
#include "engine/render/GlContext.h"
#include "engine/render/WindowInput.h"

struct GLFWwindow;

namespace engine {

class Device;
class Input;

class DesktopWindow final : public GlContext {
public:
    struct Options {
        int width = 540;  // in the window system's units
        int height = 960;
        std::string title = "ostrel-ar";
    };

    // Opens the window on the display; fails saying why (no display, no OpenGL ES 3.0 there).
    static Result<std::unique_ptr<DesktopWindow>> open(const Options& options, Input& input, Device& device);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    bool makeCurrent() override;
    bool presents() const override { return true; }
    // Copies the frame to the window, shows it, and reads the window's events.
    void present(unsigned framebuffer, int width, int height) override;
    // Reads the window's events without showing a frame.
    void pollEvents();

    int framebufferWidth() const { return fbWidth_; }
    int framebufferHeight() const { return fbHeight_; }
    // Asks the window system for another size (the screen follows once it has changed).
    void requestSize(int width, int height);

    // With keepShown set, each frame shown is also read back from the window's own framebuffer
    // (RGBA, the top row first): what tests look at.
    bool keepShown = false;
    const std::vector<std::uint8_t>& shownPixels() const { return shown_; }

private:
    DesktopWindow(GLFWwindow* window, Input& input, Device& device);
    void resized();

    GLFWwindow* window_;
    Device& device_;
    WindowInput input_;
    int fbWidth_ = 0, fbHeight_ = 0;
    std::vector<std::uint8_t> shown_;
};

}  // namespace engine
