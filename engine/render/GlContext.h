#pragma once
// Where the renderer's OpenGL ES 3.0 calls go: a context made current on the main thread.
//
// The headless context lives on EGL's surfaceless platform: Mesa's software rasterizer
// without a display or a graphics card (or a GPU's driver where the machine has one). There
// is one for the process, made on first use and kept until the process ends; every renderer
// without a window draws into its own offscreen framebuffer in it. A desktop window brings
// its own context (DesktopWindow) and shows each frame the renderer draws.
//
// Drawing goes through the OpenGL ES library whichever context is current: the same renderer
// runs headless, in a window and on a device.
//
// Main thread only.
#include <string>

#include "engine/core/Result.h"

namespace engine {

class GlContext {
public:
    virtual ~GlContext() = default;

    // Makes the context current on the calling thread; false when that fails.
    virtual bool makeCurrent() = 0;
    // Whether the context shows frames (a window): such a context looks at every frame.
    virtual bool presents() const { return false; }
    // Shows a finished frame: the colour of `framebuffer` (width × height pixels) on screen.
    virtual void present(unsigned framebuffer, int width, int height) {
        (void)framebuffer;
        (void)width;
        (void)height;
    }
    // Reads the window's events when no frame was shown (a frame that could not be drawn),
    // so that a window stays responsive; nothing for contexts without a window.
    virtual void pollEvents() {}
    // What draws: "OpenGL ES 3.2 Mesa 22.3.6 (llvmpipe ...)"; empty before the context works.
    const std::string& description() const { return description_; }

    // The process's headless context, or why there can be none (no EGL, no surfaceless
    // platform, no OpenGL ES 3.0). The answer is kept: a failure is not retried.
    static Result<GlContext*> headless();

protected:
    std::string description_;
};

}  // namespace engine
