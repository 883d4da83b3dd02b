#pragma once
// The first screen renderer: composes the screen into an RGBA frame buffer in memory, so that
// screen captures and screenshots work without a graphics card.
//
// A frame is the camera image (when one is set: scaled to cover the screen, keeping its aspect,
// centred) or the clear colour, then every item of the UI draw list in order: triangles with
// their vertex colours and uv interpolated across them, textures sampled bilinearly, source-over
// alpha blending, clip rectangles, and texts with each glyph quad filled from the font's
// rasterised glyph (cached per font, character and pixel size) tinted by its vertex colour.
// Only the pixels inside each triangle's bounding box, clipped to the screen, are visited.
//
// attach() adds a Render phase hook. It composes every frame when renderEveryFrame is set, or
// once for a frame after requestFrame(); otherwise frames cost nothing and compose() makes one
// on demand. The frame composed in the Render phase is what end-of-frame tasks read.
// Main thread only.
#include <glm/vec4.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/Color.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/UiDrawList.h"

namespace engine {

class FrameHooks;

// One composed screen: width × height RGBA pixels, 8 bits a channel, the top row first.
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
    ScreenRenderer() = default;
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    // Hooks the renderer into `engine`'s Render phase (once; a second engine replaces the first).
    // The renderer detaches itself when destroyed; it must not outlive the engine it is attached to.
    void attach(FrameHooks& engine);
    void detach();
    bool attached() const { return engine_ != nullptr; }

    // Compose in every frame's Render phase (off by default).
    bool renderEveryFrame = false;
    // Compose in the next frame's Render phase.
    void requestFrame() { requested_ = true; }

    Color clearColor = Color(0, 0, 0, 1);
    // The camera image drawn under the UI; nullptr (the default) clears to clearColor.
    void cameraImage(std::shared_ptr<Texture> image) { camera_ = std::move(image); }
    const std::shared_ptr<Texture>& cameraImage() const { return camera_; }

    // Composes the screen now, at the current device's screen size (the attached engine's
    // device, else Device::current(); none: a frame of 0 × 0).
    const FrameBuffer& compose();
    // Composes a given draw list at a given size.
    const FrameBuffer& compose(const UiDrawList& list, int width, int height);

    // The last composed frame (empty before the first).
    const FrameBuffer& frame() const { return frame_; }
    bool hasFrame() const { return !frame_.empty(); }
    // The frame number (Time::frameCount()) of the last frame composed, -1 before the first.
    long long composedFrame() const { return composedFrame_; }
    // What end-of-frame code reads: this frame's screen, composed now unless the Render phase
    // already did.
    const FrameBuffer& readScreenAtEndOfFrame();

    // Copies the last frame into `target`, scaled bilinearly to its size. false with `error`
    // set when there is no frame or the target has no pixels.
    bool captureScreen(Texture& target, std::string* error = nullptr) const;
    // Writes the last frame as a PNG file (a temporary file beside it renamed into place).
    // false with `error` set (and logged) when there is no frame or the file cannot be written.
    bool savePNG(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
    struct GlyphKey {
        const FontFace* face;
        char32_t codepoint;
        std::uint32_t sizeBits;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const;
    };

    void onRender();
    void drawCamera();
    void drawItem(const UiDrawItem& item);
    void drawText(const UiDrawItem& item);
    const FontFace* faceFor(const std::shared_ptr<const FontAsset>& font);
    const FontFace::GlyphBitmap& glyphBitmap(const FontFace& face, char32_t codepoint, float pixelSize);

    FrameHooks* engine_ = nullptr;
    std::uint64_t hook_ = 0;
    bool requested_ = false;
    std::shared_ptr<Texture> camera_;
    FrameBuffer frame_;
    long long composedFrame_ = -1;
    std::unordered_map<const FontAsset*, std::shared_ptr<FontFace>> faces_;
    std::unordered_map<GlyphKey, FontFace::GlyphBitmap, GlyphKeyHash> glyphs_;
};

}  // namespace engine
