#pragma once
// A desktop window (GLFW) that shows the app: an OpenGL ES 3.0 context a ScreenRenderer draws
// in, which then shows every frame it draws. The window's mouse and keyboard reach Input as the
// pointer, touches and the back key (WindowInput: Escape is the back key, and the app quits on a
// second press within a second, as the title says); its drawable size is the device's screen
// size, so resizing it resizes the screen and the canvases follow. The app is portrait: a
// window wider than tall shows the portrait screen (9:16 of its height) centred, with bars
// beside it, and the pointer is mapped to match. A screen larger than the renderer composes
// (Texture::kMaxSide a side, Texture::kMaxPixels in all) is scaled down to fit, said once in
// the log. Closing the window asks the app to quit. Events are read after each frame is shown,
// and in frames that show nothing.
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
        std::string title = "ostrel-ar (Esc: back; twice within a second: quit)";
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
    void pollEvents() override;

    int framebufferWidth() const { return fbWidth_; }
    int framebufferHeight() const { return fbHeight_; }
    // The app's screen (the device's screen size) and where it is shown in the framebuffer.
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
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
    int screenWidth_ = 0, screenHeight_ = 0;
    int viewX_ = 0, viewY_ = 0, viewWidth_ = 0, viewHeight_ = 0;  // framebuffer pixels
    bool scaledSaid_ = false;
    std::vector<std::uint8_t> shown_;
};

}  // namespace engine
