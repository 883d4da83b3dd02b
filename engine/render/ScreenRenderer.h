#pragma once
// The screen renderer: draws each frame on OpenGL ES 3.0 into an offscreen framebuffer of the
// screen's size, in a headless context (GlContext::headless, no display needed) or in a desktop
// window's (which then shows every frame).
//
// A frame: the clear colour; the camera picture when one is set (scaled to cover the screen,
// keeping its aspect, centred: what the AR camera intrinsics assume); the 3D pass (every
// enabled camera by ascending depth, each drawing the mesh renderers on the layers of its
// culling mask, depth-tested, lit by the first directional light and the ambient colour);
// then the UI draw list (UiPass). See ScenePass for the 3D rules.
//
// A frame is drawn only when something looks at it: attach() adds a Render phase hook that
// draws when renderEveryFrame is set, after requestFrame(), or every frame in a window; a
// screenshot or a capture draws the screen on demand when this frame has none. What end-of-
// frame tasks read is the frame of this frame's Render phase. Pixels are read back from the
// graphics device only when asked for (frame(), captures, PNG files).
// Main thread only.
#include <glm/vec4.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/Color.h"
#include "engine/core/Result.h"
#include "engine/ui/UiDrawList.h"

namespace engine {

class FrameHooks;
class GlContext;
class GpuResources;
class UiPass;
class ScenePass;

// One drawn screen read back: width × height RGBA pixels, 8 bits a channel, the top row first.
struct FrameBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // The pixel at column x, row y (row 0 is the top); transparent black outside.
    glm::u8vec4 pixel(int x, int y) const;
    // The same with y measured from the bottom (screen coordinates).
    glm::u8vec4 screenPixel(int x, int y) const { return pixel(x, height - 1 - y); }
    bool empty() const { return width == 0 || height == 0; }
};

class ScreenRenderer {
public:
    // Draws in the process's headless context.
    ScreenRenderer();
    // Draws in `context` (a window's), which must outlive the renderer.
    explicit ScreenRenderer(GlContext& context);
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    // Whether this renderer can draw; the error says why not (logged once when drawing fails).
    const Status& status() const { return status_; }

    // Hooks the renderer into `engine`'s Render phase (once; a second engine replaces the first).
    // The renderer detaches itself when destroyed; it must not outlive the engine it is attached to.
    void attach(FrameHooks& engine);
    void detach();
    bool attached() const { return engine_ != nullptr; }
    // The renderer attached last (and still attached): what draws the running app's screen,
    // for code that hands it the camera picture or reads the screen at the end of a frame.
    static ScreenRenderer* current();
    // The wall time spent handing frames to a presenting context (a window) since the last
    // call: the frame statistics' "present".
    double takePresentSeconds();

    // Draw in every frame's Render phase (off by default; a window draws every frame anyway).
    bool renderEveryFrame = false;
    // Draw in the next frame's Render phase.
    void requestFrame() { requested_ = true; }

    Color clearColor = Color(0, 0, 0, 1);
    // Lights lit materials from every side, added to the directional light.
    Color ambientLight = Color(0.4f, 0.4f, 0.4f, 1);
    // The camera picture drawn under the 3D pass and the UI; nullptr (the default) shows the
    // clear colour. Its pixels are uploaded again in every frame drawn. A source is asked for
    // the picture whenever a frame is drawn (the engine points it at the AR service's picture);
    // a picture set directly replaces the source.
    using PictureSource = std::function<std::shared_ptr<Texture>()>;
    void cameraImage(std::shared_ptr<Texture> image) {
        camera_ = std::move(image);
        cameraSource_ = nullptr;
    }
    void cameraImageSource(PictureSource source) {
        cameraSource_ = std::move(source);
        camera_ = nullptr;
    }
    std::shared_ptr<Texture> cameraImage() const { return cameraSource_ ? cameraSource_() : camera_; }

    // Draws the screen now at the current device's screen size (no device: a frame of 0 × 0)
    // and returns it read back.
    const FrameBuffer& compose();
    // Draws a given UI draw list (over the camera picture and the 3D pass) at a given size.
    const FrameBuffer& compose(const UiDrawList& list, int width, int height);
    // Draws the screen now without reading it back (what a window shows).
    void render();

    // The last drawn frame (empty before the first), read back on first use.
    const FrameBuffer& frame() const;
    bool hasFrame() const { return width_ > 0 && height_ > 0; }
    // The frame number (Time::frameCount()) of the last frame drawn, -1 before the first.
    long long composedFrame() const { return composedFrame_; }
    // What end-of-frame code reads: this frame's screen, drawn now unless the Render phase
    // already did.
    const FrameBuffer& readScreenAtEndOfFrame();

    // Copies the last frame into `target`, scaled bilinearly to its size (in its format), and
    // applies it. Fails when there is no frame or the target has no pixels.
    Status captureScreen(Texture& target) const;
    // Reads the rectangle (x, y, width, height) of this frame's screen (pixels from the screen's
    // bottom-left corner; drawn now unless the Render phase already drew it) into `target` with
    // the rectangle's bottom-left corner at column destX and row destY counted from the texture's
    // bottom (its rows are stored top first), in the texture's format, and applies it. The
    // pixels come from the graphics device in one read (from the frame already read back, if
    // it was). Fails, leaving the texture as it was, when no screen can be drawn or the
    // rectangle is empty or does not lie inside both the screen and the texture.
    Status readPixels(int x, int y, int width, int height, Texture& target, int destX = 0, int destY = 0);
    // Uploads a texture to the graphics device now, so that the next frame drawn with it needs
    // no upload. Fails when nothing can be drawn or the texture cannot be uploaded.
    Status upload(const std::shared_ptr<Texture>& texture);
    // Writes the last frame as a PNG file (a temporary file beside it renamed into place).
    // Fails (and logs) when there is no frame or the file cannot be written.
    Status savePNG(const std::filesystem::path& path) const;

private:
    long long shownFrames_ = 0;  // frames handed to a presenting context
    double presentSeconds_ = 0;
    void onRender();
    bool draw(const UiDrawList* list, int width, int height);
    bool prepare(int width, int height);
    bool ensureGpu();
    void releaseTarget();

    GlContext* context_ = nullptr;
    Status status_;
    bool reported_ = false;
    FrameHooks* engine_ = nullptr;
    std::uint64_t hook_ = 0;
    bool requested_ = false;
    std::shared_ptr<Texture> camera_;
    PictureSource cameraSource_;

    std::unique_ptr<GpuResources> gpu_;
    std::unique_ptr<UiPass> ui_;
    std::unique_ptr<ScenePass> scene_;
    unsigned framebuffer_ = 0, colour_ = 0, depth_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
    int width_ = 0, height_ = 0;  // of the last frame drawn
    long long composedFrame_ = -1;
    std::uint64_t shaderGeneration_ = 0;
    long long framesDrawn_ = 0;
    mutable FrameBuffer frame_;
    mutable bool readBack_ = false;
    std::vector<std::uint8_t> readScratch_;  // readPixels' rectangle, bottom row first
};

}  // namespace engine
