/*
 * Provides one OpenGL ES 3.0 context that draws without a window or any surface, through EGL's
 * surfaceless platform. GlContext::headless() creates it on the first call and hands out the same
 * pointer afterwards. open() works in steps, each needing the one before: find the platform, get
 * and initialise a display, choose a configuration if one is required, create the context and make
 * it current. A failed step returns an Error, and the destructor then releases as much as had been
 * set up.
 */
#include "engine/render/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <fmt/format.h>

#include <cstring>

namespace engine {

namespace {

std::string eglErrorText(EGLint code) {
    switch (code) {
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        default: return fmt::format("EGL error 0x{:x}", code);
    }
}

// Matches whole names in a space-separated list. A plain substring search would find "EGL_foo"
// inside "EGL_foo_bar"; here the character after the match must be a space or the end. `p[-1]` is
// read only when the match is not at the start of the list.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

class HeadlessContext final : public GlContext {
public:
    ~HeadlessContext() override {
        // No display means that nothing was initialised, so there is nothing to release.
        if (display_ == EGL_NO_DISPLAY) return;
        // The context is released first, because EGL puts off destroying one that is still
        // current.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        eglTerminate(display_);
        eglReleaseThread();
    }

    Status open() {
        // Asked without a display, this lists what the EGL library itself supports. It returns
        // null where such a query is not supported, which hasExtension() treats as an empty list.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            return Error("EGL", "the surfaceless platform (EGL_MESA_platform_surfaceless) is not available");
        }
        // An extension function has to be looked up at run time, as the library need not export
        // it.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return Error("EGL", "eglGetPlatformDisplayEXT is missing");
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) return Error("EGL", "no surfaceless display: " + eglErrorText(eglGetError()));
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display_, &major, &minor)) {
            // Read at once, since the next EGL call would replace the error code.
            const EGLint code = eglGetError();
            // Keeps the destructor from terminating a display that was never initialised.
            display_ = EGL_NO_DISPLAY;
            return Error("EGL", "the surfaceless display cannot be initialised: " + eglErrorText(code));
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return Error("EGL", "OpenGL ES is not available");
        // Stays null when the display can create a context without a configuration, which either
        // extension below allows. Otherwise the first one that supports OpenGL ES 3 is used.
        EGLConfig config = nullptr;
        const char* displayExtensions = eglQueryString(display_, EGL_EXTENSIONS);
        if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context") &&
            !hasExtension(displayExtensions, "EGL_MESA_configless_context")) {
            const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(display_, want, &config, 1, &count) || count < 1) {
                return Error("EGL", "no configuration renders OpenGL ES 3");
            }
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, attributes);
        if (context_ == EGL_NO_CONTEXT) {
            return Error("EGL", "no OpenGL ES 3.0 context: " + eglErrorText(eglGetError()));
        }
        // Must succeed before the glGetString() calls below, which need a current context.
        if (!makeCurrent()) return Error("EGL", "the context cannot be made current: " + eglErrorText(eglGetError()));
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        description_ = fmt::format("{} ({})", version ? version : "OpenGL ES", renderer ? renderer : "unknown renderer");
        return {};
    }

    bool makeCurrent() override {
        // Skips the switch when this thread already has the context; EGL tracks the current
        // context per thread.
        if (eglGetCurrentContext() == context_) return true;
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

Result<GlContext*> GlContext::headless() {
    // Kept to the end of the process and never torn down: terminating the display at exit
    // would unload the driver while its threads may still run, and its memory goes with the
    // process anyway.
    struct Shared {
        HeadlessContext* context = nullptr;
        Error error;
    };
    // The language runs this initialiser once, even when several threads arrive together. A
    // failure is kept as well: later calls return the same error and do not try again.
    static const Shared shared = [] {
        Shared s;
        auto* context = new HeadlessContext();
        if (Status opened = context->open(); !opened) {
            s.error = opened.error().within("the headless drawing context");
            // The destructor undoes whatever open() had reached, and the error has already been
            // copied out.
            delete context;
        } else {
            s.context = context;
        }
        return s;
    }();
    // The pointer stays owned here, so callers must not delete it.
    if (!shared.context) return shared.error;
    return static_cast<GlContext*>(shared.context);
}

}  // namespace engine
