#pragma once
// The renderer's 2D drawing: the UI draw list and the camera picture, as batched triangles.
//
// Items draw in list order. Consecutive items that sample the same texture with the same clip
// share one draw call; images sample their texture (or white) times their vertex colours;
// texts take each character's coverage from a glyph atlas (glyphs rasterised once per font,
// character and pixel size, packed with a blank border) times the text's colour; clip
// rectangles become scissor boxes. Blending is source-over with straight alpha. A triangle
// with a corner that is not finite, or an index that names no vertex, is left out.
//
// Used by ScreenRenderer with its context current. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/UiDrawList.h"

namespace engine {

class GpuResources;

class UiPass {
public:
    explicit UiPass(GpuResources& gpu);
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    // The camera picture over the whole screen, scaled to cover it keeping its aspect, centred.
    void drawCover(const Texture& picture, int width, int height);
    // Every item of the list, over what the framebuffer holds.
    void draw(const UiDrawList& list, int width, int height);

    static constexpr int kAtlasSize = 2048;

private:
    struct Vertex {
        float x, y;
        std::uint8_t rgba[4];
        float u, v;
    };
    struct Box {
        int x0, y0, x1, y1;
        bool operator==(const Box&) const = default;
    };
    struct Batch {
        bool glyphs = false;
        unsigned texture = 0;
        std::optional<Box> scissor;
        std::size_t firstIndex = 0;
        std::size_t count = 0;
    };
    struct GlyphKey {
        const FontFace* face;
        char32_t codepoint;
        std::uint32_t sizeBits;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const;
    };
    // Where a glyph's bitmap lies: its top-left texel in `texture` (the atlas, or a texture of
    // its own for a glyph too large for the atlas).
    struct GlyphSlot {
        unsigned texture = 0;
        int x = 0, y = 0, size = 0;  // size: the side of its texture
        int left = 0, top = 0;       // the bitmap's corner from the pen (FontFace::GlyphBitmap)
        bool empty = true;           // no ink: nothing to draw
    };

    bool ready();
    void begin(int width, int height);
    void batch(bool glyphs, unsigned texture, const std::optional<Box>& scissor, std::size_t indexCount);
    void flush();
    void drawItem(const UiDrawItem& item);
    bool drawGlyphs(const UiDrawItem& item, const std::optional<Box>& scissor);
    const FontFace* faceFor(const std::shared_ptr<const FontAsset>& font);
    const GlyphSlot& glyph(const FontFace& face, char32_t codepoint, float pixelSize);
    void resetAtlas();

    GpuResources& gpu_;
    unsigned imageProgram_ = 0, glyphProgram_ = 0;
    int imageScreen_ = -1, glyphScreen_ = -1, imageTexture_ = -1, glyphTexture_ = -1;
    unsigned vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    bool failed_ = false;
    int width_ = 0, height_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<Batch> batches_;

    unsigned atlas_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::unordered_map<GlyphKey, GlyphSlot, GlyphKeyHash> glyphs_;
    std::vector<unsigned> ownTextures_;  // of glyphs too large for the atlas
    std::unordered_map<const FontAsset*, std::shared_ptr<FontFace>> faces_;
    unsigned cameraTexture_ = 0;
    int cameraWidth_ = 0, cameraHeight_ = 0;
};

}  // namespace engine
