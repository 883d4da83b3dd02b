/*
 * open() starts GLFW, makes the window and wraps it in an object whose constructor hooks up the
 * callbacks. After that, glfwPollEvents, reached through present() or pollEvents(), runs those
 * callbacks, which hand input to WindowInput and size changes to resized(). The screen size and
 * the rectangle it is shown in are worked out in resized() alone: present() copies frames into
 * that rectangle, and WindowInput gets it in window units to map the pointer. GLFW's messages
 * collect in one string, which open() reads when a step fails.
 */
#include "engine/render/DesktopWindow.h"

#include <GLES3/gl3.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/assets/Texture.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"

namespace engine {

namespace {

std::string& lastError() {
    static std::string text;
    return text;
}

// Formats the text into our own string at once, since GLFW's description need not outlive the
// callback. Code 65542, for instance, ends as "(GLFW error 0x10006)".
void onError(int code, const char* description) { lastError() = fmt::format("{} (GLFW error 0x{:x})", description ? description : "unknown", code); }

// Relies on the user pointer that the constructor sets before it registers any callback.
DesktopWindow* windowOf(GLFWwindow* w) { return static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w)); }

}  // namespace

Result<std::unique_ptr<DesktopWindow>> DesktopWindow::open(const Options& options, Input& input, Device& device) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, so DISPLAY="" without a Wayland display fails here,
    // before GLFW is started.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        return Error("no display to show a window on", "neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    glfwSetErrorCallback(&onError);
    // Cleared so that a message from an earlier attempt is not given as the reason for this one.
    lastError().clear();
    if (!glfwInit()) return Error("no display to show a window on", lastError().empty() ? "the window system cannot be reached" : lastError());
    // Hints outlast the window they were set for: without the reset, an earlier fallback to the
    // native context API would carry over.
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
    // The constructor is private, which std::make_unique cannot reach. The object has to stay at
    // this address, because GLFW keeps a pointer to it.
    auto window = std::unique_ptr<DesktopWindow>(new DesktopWindow(w, input, device));
    // Comes before the next calls because glfwSwapInterval and glGetString both act on the current
    // context.
    window->makeCurrent();
    glfwSwapInterval(0);  // the frame loop paces itself
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    window->description_ = fmt::format("{} ({}), in a window", version ? version : "OpenGL ES", renderer ? renderer : "unknown renderer");
    return window;
}

DesktopWindow::DesktopWindow(GLFWwindow* window, Input& input, Device& device) : window_(window), device_(device), input_(input) {
    glfwSetWindowUserPointer(window_, this);
    // Both sizes are watched, since either can change alone: moving to a display with another
    // scale may alter the framebuffer and leave the window's size in units as it was.
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) { windowOf(w)->resized(); });
    glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int, int) { windowOf(w)->resized(); });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
        windowOf(w)->input_.cursorMoved({static_cast<float>(x), static_cast<float>(y)});
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int mods) {
        if (button == GLFW_MOUSE_BUTTON_LEFT) windowOf(w)->input_.leftButton(action == GLFW_PRESS, (mods & GLFW_MOD_CONTROL) != 0);
    });
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
        // A held key repeats; dropping repeats keeps one press from counting as several.
        if (action == GLFW_REPEAT) return;
        if (key == GLFW_KEY_ESCAPE) windowOf(w)->input_.escape(action == GLFW_PRESS);
        if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) windowOf(w)->input_.ctrl(action == GLFW_PRESS);
    });
    // GLFW leaves the window in place after a close request; it goes when this object is
    // destroyed.
    glfwSetWindowCloseCallback(window_, [](GLFWwindow* w) { windowOf(w)->device_.quit(); });
    // The callbacks report later changes only, so the starting sizes are read here.
    resized();
}

// The window system connection stays open to the end of the process (as the headless context
// does): closing it unloads the driver, and the next window would open it again anyway.
DesktopWindow::~DesktopWindow() { glfwDestroyWindow(window_); }

// Works from framebuffer pixels to the screen size, then to the rectangle shown. A 1920 x 1080
// framebuffer within the renderer's limits gives floor(607.5) = 607 by 1080, shown at x = (1920 -
// 607) / 2 = 656, y = 0. If the window measures 960 x 540 units, the pointer's rectangle starts at
// 328 units and is 303.5 wide.
void DesktopWindow::resized() {
    int w = 0, h = 0, fw = 0, fh = 0;
    glfwGetWindowSize(window_, &w, &h);
    glfwGetFramebufferSize(window_, &fw, &fh);
    if (fw <= 0 || fh <= 0 || w <= 0 || h <= 0) return;  // minimised: the screen keeps its size
    fbWidth_ = fw;
    fbHeight_ = fh;
    // Portrait: a landscape window shows a 9:16 screen of its height.
    double sw = fw > fh ? std::max(1.0, std::floor(fh * 9.0 / 16.0)) : fw, sh = fh;
    // No larger than the renderer composes.
    const double side = static_cast<double>(Texture::kMaxSide), pixels = static_cast<double>(Texture::kMaxPixels);
    // Scaling both sides by s scales the pixel count by s squared, hence the square root: four
    // times too many pixels gives 0.5.
    const double scale = std::min({1.0, side / sw, side / sh, std::sqrt(pixels / (sw * sh))});
    if (scale < 1.0) {
        if (!scaledSaid_) {
            Log::Warning("The window's drawable area of {0} x {1} is larger than the app draws: the screen is drawn at "
                         "{2} x {3} and scaled up", fw, fh, static_cast<int>(sw * scale), static_cast<int>(sh * scale));
            scaledSaid_ = true;
        }
        sw = std::max(1.0, std::floor(sw * scale));
        sh = std::max(1.0, std::floor(sh * scale));
    }
    screenWidth_ = static_cast<int>(sw);
    screenHeight_ = static_cast<int>(sh);
    // Shown fitted and centred.
    const double fit = std::min(fw / sw, fh / sh);
    viewWidth_ = static_cast<int>(std::lround(sw * fit));
    viewHeight_ = static_cast<int>(std::lround(sh * fit));
    // Centring lets the same offsets serve GL, which counts y from the bottom, and the pointer,
    // which counts from the top, give or take an odd spare pixel.
    viewX_ = (fw - viewWidth_) / 2;
    viewY_ = (fh - viewHeight_) / 2;
    const glm::vec2 unitsPerPixel(static_cast<float>(w) / static_cast<float>(fw), static_cast<float>(h) / static_cast<float>(fh));
    input_.sizes({static_cast<float>(w), static_cast<float>(h)}, {sw, sh});
    input_.view(glm::vec2(static_cast<float>(viewX_), static_cast<float>(viewY_)) * unitsPerPixel,
                glm::vec2(static_cast<float>(viewWidth_), static_cast<float>(viewHeight_)) * unitsPerPixel);
    device_.screenSize(screenWidth_, screenHeight_);
}

bool DesktopWindow::makeCurrent() {
    if (glfwGetCurrentContext() != window_) glfwMakeContextCurrent(window_);
    // glfwMakeContextCurrent returns nothing, so success is read back.
    return glfwGetCurrentContext() == window_;
}

void DesktopWindow::present(unsigned framebuffer, int width, int height) {
    if (!makeCurrent()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor box would clip both the clear and the blit. It is left off afterwards, so
    // drawing code that needs it must enable it again.
    glDisable(GL_SCISSOR_TEST);
    if (viewWidth_ != fbWidth_ || viewHeight_ != fbHeight_) {  // the bars beside the screen
        // A colour mask left by earlier drawing would keep channels from being cleared.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Equal sizes are copied pixel for pixel; otherwise the frame is stretched with linear
    // filtering.
    glBlitFramebuffer(0, 0, width, height, viewX_, viewY_, viewX_ + viewWidth_, viewY_ + viewHeight_, GL_COLOR_BUFFER_BIT,
                      width == viewWidth_ && height == viewHeight_ ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Read before the swap, after which the back buffer's contents are undefined. Framebuffer 0
    // was just bound for reading too, so this includes the bars.
    if (keepShown) {
        const std::size_t stride = static_cast<std::size_t>(fbWidth_) * 4;
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(fbHeight_));
        glReadPixels(0, 0, fbWidth_, fbHeight_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        shown_.resize(rows.size());
        for (int y = 0; y < fbHeight_; ++y) {
            // GL returns the bottom row first: with three rows, row 2 of the data becomes row 0 of
            // shown_.
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(fbHeight_ - 1 - y)), stride,
                        shown_.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y)));
        }
    }
    glfwSwapBuffers(window_);
    // Callbacks run in here, so a resize takes effect from the next frame, not halfway through
    // this one.
    glfwPollEvents();
}

void DesktopWindow::pollEvents() { glfwPollEvents(); }

void DesktopWindow::requestSize(int width, int height) { glfwSetWindowSize(window_, width, height); }

}  // namespace engine
