/*
 * Shows finished frames in a GLFW window and turns its events into input, screen size and quit
 * calls. open() creates the window and its context, and the constructor ties GLFW's callbacks to
 * the object through the window's user pointer. Each present() copies a framebuffer to the window,
 * swaps, then polls, and the callbacks run inside that poll on the same thread. resized() is the
 * one place where the stored framebuffer size changes, and the input mapping and the device's
 * screen size are updated along with it.
 */
#include "engine/render/DesktopWindow.h"

#include <GLES3/gl3.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "engine/device/Device.h"
#include "engine/input/Input.h"

namespace engine {

namespace {

// Holds the latest GLFW message, which arrives through a callback, until open() can put it into
// its Error.
std::string& lastError() {
    static std::string text;
    return text;
}

void onError(int code, const char* description) { lastError() = fmt::format("{} (GLFW error 0x{:x})", description ? description : "unknown", code); }

DesktopWindow* windowOf(GLFWwindow* w) { return static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w)); }

}  // namespace

Result<std::unique_ptr<DesktopWindow>> DesktopWindow::open(const Options& options, Input& input, Device& device) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, and either of the two is enough to go on.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        return Error("no display to show a window on", "neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // GLFW allows this before glfwInit(), so a failing init can report its reason too. Clearing
    // the text keeps a message from an earlier attempt out of this one.
    glfwSetErrorCallback(&onError);
    lastError().clear();
    if (!glfwInit()) return Error("no display to show a window on", lastError().empty() ? "the window system cannot be reached" : lastError());
    // Hints persist between windows, so without this reset an earlier open() would leave its
    // settings behind.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    GLFWwindow* w = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!w) {  // the window system's own context creation, where EGL does not serve it
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
        w = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    }
    if (!w) {
        const std::string why = lastError().empty() ? "no OpenGL ES 3.0 window can be made" : lastError();
        return Error("no window with OpenGL ES 3.0", why);
    }
    auto window = std::unique_ptr<DesktopWindow>(new DesktopWindow(w, input, device));
    // The swap interval and both glGetString() calls below need a current context.
    window->makeCurrent();
    glfwSwapInterval(0);  // the frame loop paces itself
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    window->description_ = fmt::format("{} ({}), in a window", version ? version : "OpenGL ES", renderer ? renderer : "unknown renderer");
    return window;
}

DesktopWindow::DesktopWindow(GLFWwindow* window, Input& input, Device& device) : window_(window), device_(device), input_(input) {
    // Set before the callbacks, since each of them finds its object through this pointer. GLFW
    // takes plain function pointers, so the lambdas cannot capture `this`.
    glfwSetWindowUserPointer(window_, this);
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) { windowOf(w)->resized(); });
    glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int, int) { windowOf(w)->resized(); });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
        windowOf(w)->input_.cursorMoved({static_cast<float>(x), static_cast<float>(y)});
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int mods) {
        if (button == GLFW_MOUSE_BUTTON_LEFT) windowOf(w)->input_.leftButton(action == GLFW_PRESS, (mods & GLFW_MOD_CONTROL) != 0);
    });
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
        // Repeats are dropped, so a held key gives one press and one release.
        if (action == GLFW_REPEAT) return;
        if (key == GLFW_KEY_ESCAPE) windowOf(w)->input_.escape(action == GLFW_PRESS);
        if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) windowOf(w)->input_.ctrl(action == GLFW_PRESS);
    });
    glfwSetWindowCloseCallback(window_, [](GLFWwindow* w) { windowOf(w)->device_.quit(); });
    // The callbacks report changes only, so the first size has to be read here.
    resized();
}

// The window system connection stays open to the end of the process (as the headless context
// does): closing it unloads the driver, and the next window would open it again anyway.
DesktopWindow::~DesktopWindow() { glfwDestroyWindow(window_); }

void DesktopWindow::resized() {
    int w = 0, h = 0, fw = 0, fh = 0;
    glfwGetWindowSize(window_, &w, &h);
    glfwGetFramebufferSize(window_, &fw, &fh);
    if (fw <= 0 || fh <= 0) return;  // minimised: the screen keeps its size
    fbWidth_ = fw;
    fbHeight_ = fh;
    // Input needs both sizes because GLFW gives cursor positions in window units while the screen
    // is in pixels. On a display scaled by 2, a 540x960 window can have a 1080x1920 framebuffer.
    input_.sizes({static_cast<float>(w), static_cast<float>(h)}, {static_cast<float>(fw), static_cast<float>(fh)});
    device_.screenSize(fw, fh);
}

bool DesktopWindow::makeCurrent() {
    if (glfwGetCurrentContext() != window_) glfwMakeContextCurrent(window_);
    // glfwMakeContextCurrent() returns nothing, so success is read back.
    return glfwGetCurrentContext() == window_;
}

void DesktopWindow::present(unsigned framebuffer, int width, int height) {
    if (!makeCurrent()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test also clips blits, so one left on by the drawing code would cut the copy.
    glDisable(GL_SCISSOR_TEST);
    // Equal sizes are copied pixel for pixel; otherwise the frame is stretched to fill the window,
    // as when it was drawn just before a resize.
    glBlitFramebuffer(0, 0, width, height, 0, 0, fbWidth_, fbHeight_, GL_COLOR_BUFFER_BIT,
                      width == fbWidth_ && height == fbHeight_ ? GL_NEAREST : GL_LINEAR);
    // Also makes the window the read framebuffer again, which the readback relies on. That must
    // come before the swap, after which the back buffer's content is undefined.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (keepShown) {
        const std::size_t stride = static_cast<std::size_t>(fbWidth_) * 4;
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(fbHeight_));
        glReadPixels(0, 0, fbWidth_, fbHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        shown_.resize(rows.size());
        for (int y = 0; y < fbHeight_; ++y) {
            // OpenGL returns the bottom row first, so the rows are reversed: with a height of 4,
            // row 0 of the output comes from row 3.
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(fbHeight_ - 1 - y)), stride,
                        shown_.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y)));
        }
    }
    glfwSwapBuffers(window_);
    // A resize handled here changes the stored framebuffer size, but only after this frame is
    // finished with it.
    glfwPollEvents();
}

void DesktopWindow::pollEvents() { glfwPollEvents(); }

void DesktopWindow::requestSize(int width, int height) { glfwSetWindowSize(window_, width, height); }

}  // namespace engine
