/*
 * Collects UI quads, glyphs and the camera picture as triangles in one vertex and one index array,
 * and draws them with as few calls as list order allows. Both draw() and drawCover() run ready(),
 * then begin(), append geometry with batch() after each piece, and end with flush(). Glyph bitmaps
 * are rasterised on first use and packed in shelves into a shared atlas. When the atlas or the
 * face cache fills up, flush() also runs in the middle of a list, so that queued quads are drawn
 * before the texels they sample are replaced.
 */
#include "engine/render/UiPass.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include "engine/core/Log.h"
#include "engine/render/GpuResources.h"

namespace engine {

namespace {

// Positions are screen pixels with the origin at the bottom left: on a screen 800 wide, x = 0, 400
// and 800 become -1, 0 and 1 in clip space.
constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform vec2 uScreen;
out vec4 vColor;
out vec2 vUv;
void main() {
    vColor = aColor;
    vUv = aUv;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
})";

constexpr const char* kImageShader = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; })";

// Glyph textures hold coverage in their red channel. It scales alpha alone and leaves the colour
// as it is, which is what straight-alpha blending expects.
constexpr const char* kGlyphShader = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uTexture, vUv).r); })";

constexpr int kGlyphBorder = 1;  // blank texels around each glyph: bilinear samples never reach a neighbour
// Reaching this count empties the whole face cache and the glyph cache with it; see faceFor().
constexpr std::size_t kMaxFaces = 32;

bool finite(float v) { return std::isfinite(v); }

}  // namespace

std::size_t UiPass::GlyphKeyHash::operator()(const GlyphKey& k) const {
    std::size_t h = std::hash<const void*>()(k.face);
    h = h * 1000003u ^ std::hash<std::uint32_t>()(static_cast<std::uint32_t>(k.codepoint));
    h = h * 1000003u ^ std::hash<std::uint32_t>()(k.sizeBits);
    return h;
}

UiPass::UiPass(GpuResources& gpu) : gpu_(gpu) {}

// A name of 0 means the object was not created. The two programs come from gpu_ and are not
// deleted here.
UiPass::~UiPass() {
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    if (atlas_) glDeleteTextures(1, &atlas_);
    if (cameraTexture_) glDeleteTextures(1, &cameraTexture_);
    for (unsigned t : ownTextures_) glDeleteTextures(1, &t);
}

// Fetches the programs on each call but builds the vertex array once. A failure is remembered in
// failed_, so later draws return at once instead of trying to build the shaders again.
bool UiPass::ready() {
    if (failed_) return false;
    GpuResources::Program* image = gpu_.program("ui/image", kVertexShader, kImageShader);
    GpuResources::Program* glyph = gpu_.program("ui/glyph", kVertexShader, kGlyphShader);
    if (!image || !glyph) {
        failed_ = true;
        return false;
    }
    imageProgram_ = image->id;
    glyphProgram_ = glyph->id;
    imageScreen_ = image->uniform("uScreen");
    imageTexture_ = image->uniform("uTexture");
    glyphScreen_ = glyph->uniform("uScreen");
    glyphTexture_ = glyph->uniform("uTexture");
    if (!vertexArray_) {
        glGenVertexArrays(1, &vertexArray_);
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        // The vertex array records this element buffer binding, and each attribute pointer below
        // records the buffer bound to GL_ARRAY_BUFFER, so all of it has to happen while
        // vertexArray_ is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, x)));
        glEnableVertexAttribArray(1);
        // GL_TRUE normalises the colour bytes, so 255 reaches the shader as 1.0.
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
        glBindVertexArray(0);
    }
    return true;
}

// Starts an empty frame and sets the state that every flush() until the next begin() relies on.
// flush() does not put the viewport, depth, culling or blend settings back, so they stay in force
// after drawing.
void UiPass::begin(int width, int height) {
    width_ = width;
    height_ = height;
    vertices_.clear();
    indices_.clear();
    batches_.clear();
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's alpha builds up as coverage: alpha 0.5 over
    // an opaque pixel gives 0.5 + 1 * 0.5 = 1. With GL_SRC_ALPHA as the source factor it would
    // drop to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
}

// Call it right after appending indexCount indices, since the start of the run is worked out from
// the end of indices_. With 12 indices already batched and 6 appended, 18 - 6 = 12 meets the end
// of the last batch, which grows to 18 if texture, clip and kind agree. Comparing with the last
// batch alone keeps the list's drawing order.
void UiPass::batch(bool glyphs, unsigned texture, const std::optional<Box>& scissor, std::size_t indexCount) {
    if (indexCount == 0) return;
    if (!batches_.empty()) {
        Batch& last = batches_.back();
        if (last.glyphs == glyphs && last.texture == texture && last.scissor == scissor &&
            last.firstIndex + last.count == indices_.size() - indexCount) {
            last.count += indexCount;
            return;
        }
    }
    batches_.push_back({glyphs, texture, scissor, indices_.size() - indexCount, indexCount});
}

// Uploads and draws what is queued, then empties the queues. It may run between items: width_,
// height_ and the state from begin() stay, so appending can go on, but vertex numbers start again
// from 0.
void UiPass::flush() {
    // Vertices can be queued without a batch, when all triangles of their items were left out;
    // they are dropped here too.
    if (batches_.empty()) {
        vertices_.clear();
        indices_.clear();
        return;
    }
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)), indices_.data(),
                 GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    // A bound sampler object overrides the texture's own filtering and wrapping, and the glyph
    // textures made here set none. It is unbound again below so that it does not affect later
    // users of unit 0.
    glBindSampler(0, gpu_.uiSampler());
    // Starting from 0, which is no program's name, makes the first batch set its program and
    // uniforms.
    unsigned program = 0;
    for (const Batch& b : batches_) {
        const unsigned want = b.glyphs ? glyphProgram_ : imageProgram_;
        if (want != program) {
            program = want;
            glUseProgram(program);
            glUniform2f(b.glyphs ? glyphScreen_ : imageScreen_, static_cast<float>(width_), static_cast<float>(height_));
            glUniform1i(b.glyphs ? glyphTexture_ : imageTexture_, 0);
        }
        if (b.scissor) {
            glEnable(GL_SCISSOR_TEST);
            // Boxes store edges, while glScissor takes a corner and a size.
            glScissor(b.scissor->x0, b.scissor->y0, b.scissor->x1 - b.scissor->x0, b.scissor->y1 - b.scissor->y0);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, b.texture);
        // With an element buffer bound, the pointer argument is a byte offset: firstIndex 6 starts
        // at byte 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(b.firstIndex * sizeof(std::uint32_t)));
    }
    glDisable(GL_SCISSOR_TEST);
    glBindSampler(0, 0);
    glBindVertexArray(0);
    vertices_.clear();
    indices_.clear();
    batches_.clear();
}

void UiPass::drawCover(const Texture& picture, int width, int height) {
    if (!ready() || picture.width() <= 0 || picture.height() <= 0 ||
        picture.pixels().size() != static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()) * 4) {
        return;
    }
    if (picture.width() > gpu_.maxTextureSize() || picture.height() > gpu_.maxTextureSize()) return;
    gpu_.stream(picture, cameraTexture_, cameraWidth_, cameraHeight_);
    begin(width, height);
    // Screen pixel (x, y from the top) shows picture texel ((x - offX) / scale, (y - offY) / scale).
    const float sw = static_cast<float>(width), sh = static_cast<float>(height);
    const float tw = static_cast<float>(picture.width()), th = static_cast<float>(picture.height());
    // The larger ratio covers the screen and crops the other axis. A 500x500 picture on a
    // 1000x2000 screen has ratios 2 and 4, so scale is 4, the picture is 2000 wide and offX is
    // -500. Then u0 = 500 / 4 / 500 = 0.25 and u1 = 0.75, while v covers 0 to 1.
    const float scale = std::max(sw / tw, sh / th);
    const float offX = (sw - tw * scale) * 0.5f, offY = (sh - th * scale) * 0.5f;
    const float u0 = -offX / scale / tw, u1 = (sw - offX) / scale / tw;
    const float vTop = -offY / scale / th, vBottom = (sh - offY) / scale / th;
    const std::uint32_t base = static_cast<std::uint32_t>(vertices_.size());
    // Screen y = 0 is the bottom edge, but v = 0 is the picture's top row, so the lower corners
    // take vBottom.
    vertices_.push_back({0, 0, {255, 255, 255, 255}, u0, vBottom});
    vertices_.push_back({0, sh, {255, 255, 255, 255}, u0, vTop});
    vertices_.push_back({sw, sh, {255, 255, 255, 255}, u1, vTop});
    vertices_.push_back({sw, 0, {255, 255, 255, 255}, u1, vBottom});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    batch(false, cameraTexture_, std::nullopt, 6);
    flush();
}

void UiPass::draw(const UiDrawList& list, int width, int height) {
    if (!ready()) return;
    begin(width, height);
    for (const UiDrawItem& item : list.items) drawItem(item);
    flush();
    // These textures may go only after the flush that samples them.
    for (unsigned t : ownTextures_) glDeleteTextures(1, &t);
    ownTextures_.clear();
    for (auto it = glyphs_.begin(); it != glyphs_.end();) {  // their textures are gone
        if (it->second.texture && it->second.texture != atlas_) it = glyphs_.erase(it);
        else ++it;
    }
}

// Appends one item, as glyph quads if its font has a face and else as its plain mesh. A text whose
// face could not be made falls through to the mesh path and draws its quads in white times the
// vertex colours.
void UiPass::drawItem(const UiDrawItem& item) {
    std::optional<Box> scissor;
    if (item.clipRect) {
        const Rect& r = *item.clipRect;
        if (!finite(r.x) || !finite(r.y) || !finite(r.width) || !finite(r.height)) return;
        // A pixel is inside when its centre is.
        auto edgeAt = [](float v) { return static_cast<int>(std::clamp(std::ceil(v - 0.5f), -1.0f, 1e8f)); };
        // An edge at 10.5 gives 10, as pixel 10 has its centre exactly there, and one at 10.6
        // gives 11. Both sides round the same way, so rectangles that share an edge neither
        // overlap nor leave a gap. The clamp keeps large values within int before the cast.
        Box b{std::max(0, edgeAt(r.x)), std::max(0, edgeAt(r.y)), std::min(width_, edgeAt(r.x + r.width)),
              std::min(height_, edgeAt(r.y + r.height))};
        if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
        scissor = b;
    }
    if (item.font && !item.glyphs.empty()) {
        if (const FontFace* face = faceFor(item.font)) {
            (void)face;
            drawGlyphs(item, scissor);
            return;
        }
    }
    // White leaves the vertex colours unchanged. It also stands in when gpu_.texture() returns 0.
    unsigned texture = gpu_.white();
    if (!item.font && item.glyphs.empty() && item.texture) {
        if (unsigned t = gpu_.texture(item.texture)) texture = t;
    }
    const auto& vs = item.mesh.vertices;
    const auto& is = item.mesh.indices;
    const std::uint32_t base = static_cast<std::uint32_t>(vertices_.size());
    // Unusable vertices are appended as well, so that base plus an item's index still names the
    // right vertex; the triangles using them are dropped below.
    for (const UiVertex& v : vs) {
        vertices_.push_back({v.position.x, v.position.y, {v.color.r, v.color.g, v.color.b, v.color.a}, v.uv.x, 1.0f - v.uv.y});
    }
    auto usable = [&](std::uint32_t i) {
        return i < vs.size() && finite(vs[i].position.x) && finite(vs[i].position.y);
    };
    std::size_t added = 0;
    // One or two indices left over at the end form no triangle and are ignored: of 7 indices, the
    // last is not read.
    for (std::size_t i = 0; i + 2 < is.size(); i += 3) {
        if (!usable(is[i]) || !usable(is[i + 1]) || !usable(is[i + 2])) continue;
        indices_.insert(indices_.end(), {base + is[i], base + is[i + 1], base + is[i + 2]});
        added += 3;
    }
    batch(false, texture, scissor, added);
}

// Draws each character's quad with the item's positions and colours, but with texture coordinates
// worked out from the glyph's slot. Each quad is batched before the next glyph() call, because
// that call may flush and empty the arrays.
bool UiPass::drawGlyphs(const UiDrawItem& item, const std::optional<Box>& scissor) {
    const FontFace* face = faceFor(item.font);
    if (!face) return false;
    const auto& vs = item.mesh.vertices;
    for (const UiGlyph& g : item.glyphs) {
        if (g.firstVertex < 0 || static_cast<std::size_t>(g.firstVertex) + 4 > vs.size()) continue;
        const UiVertex* quad = &vs[static_cast<std::size_t>(g.firstVertex)];
        bool ok = true;
        for (int i = 0; i < 4; ++i) ok = ok && finite(quad[i].position.x) && finite(quad[i].position.y);
        if (!ok) continue;
        const GlyphSlot slot = glyph(*face, g.codepoint, g.pixelSize);  // a copy: the atlas may be reset below
        if (slot.empty) continue;
        const FontFace::Glyph& m = face->glyph(g.codepoint);
        const float s = g.pixelSize;
        const float l = static_cast<float>(slot.left), t = static_cast<float>(slot.top);
        // The quad is the glyph's ink box: its corners in the bitmap's texels, then in the texture's.
        const float bx[4] = {m.x0 * s - l, m.x0 * s - l, m.x1 * s - l, m.x1 * s - l};
        // Glyph y runs up and bitmap rows run down, hence the minus signs. At pixel size 20, x0 =
        // 0.07 lies 1.4 pixels from the pen; with left = 1 the corner is 0.4 texels into the
        // bitmap, so a slot at x = 101 in a 2048 atlas gives u = 101.4 / 2048.
        const float by[4] = {-m.y0 * s - t, -m.y1 * s - t, -m.y1 * s - t, -m.y0 * s - t};
        const float inv = 1.0f / static_cast<float>(slot.size);
        // Read after glyph(), since a flush in there restarts the vertex numbering.
        const std::uint32_t base = static_cast<std::uint32_t>(vertices_.size());
        for (int i = 0; i < 4; ++i) {
            const UiVertex& v = quad[i];
            vertices_.push_back({v.position.x, v.position.y, {v.color.r, v.color.g, v.color.b, v.color.a},
                                 (static_cast<float>(slot.x) + bx[i]) * inv, (static_cast<float>(slot.y) + by[i]) * inv});
        }
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        batch(true, slot.texture, scissor, 6);
    }
    return true;
}

// Faces are cached by font address. A failure is cached as null, so its error is logged once and
// not on each frame, until the cache is emptied. The pointer returned is good until a new font
// finds the cache full.
const FontFace* UiPass::faceFor(const std::shared_ptr<const FontAsset>& font) {
    if (auto it = faces_.find(font.get()); it != faces_.end()) return it->second.get();
    if (faces_.size() >= kMaxFaces) {
        // Queued quads still sample the atlas that resetAtlas() is about to blank, so they are
        // drawn first.
        flush();
        faces_.clear();
        resetAtlas();
        glyphs_.clear();  // every key names a face that is gone
    }
    auto face = FontFace::create(font);
    if (!face) Log::Error("screen renderer: font {0} cannot be rasterised ({1}); its texts show as boxes", font->name(), face.error().text());
    return faces_.emplace(font.get(), face.valueOr(nullptr)).first->second.get();
}

// Gives the atlas blank storage and rewinds the shelves. The zeros matter: glyph uploads don't
// write their border texels. Anything queued that samples the atlas must have been flushed before.
void UiPass::resetAtlas() {
    if (!atlas_) glGenTextures(1, &atlas_);
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, blank.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    for (auto it = glyphs_.begin(); it != glyphs_.end();) {
        // Slots with a texture of their own stay, as that texture lives until draw() ends. Slots
        // without ink go too; draw() does not remove those.
        if (it->second.texture == atlas_ || it->second.empty) it = glyphs_.erase(it);
        else ++it;
    }
}

// Finds or makes a glyph's slot. Sizes match by their exact bits, so 16 and 16.01 are rasterised
// separately. A miss may flush the queue and erase other slots, so a reference from an earlier
// call may not outlive it.
const UiPass::GlyphSlot& UiPass::glyph(const FontFace& face, char32_t codepoint, float pixelSize) {
    const GlyphKey key{&face, codepoint, std::bit_cast<std::uint32_t>(pixelSize)};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    if (!atlas_) resetAtlas();
    const FontFace::GlyphBitmap bitmap = face.rasterize(codepoint, pixelSize);
    GlyphSlot slot;
    slot.left = bitmap.left;
    slot.top = bitmap.top;
    // The slot keeps empty = true and is cached, so a character without ink, such as a space, is
    // not rasterised again.
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.coverage.empty()) return glyphs_.emplace(key, slot).first->second;
    const int cellW = bitmap.width + 2 * kGlyphBorder, cellH = bitmap.height + 2 * kGlyphBorder;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (cellW > kAtlasSize || cellH > kAtlasSize) {
        // A glyph larger than the atlas gets a texture of its own for this frame.
        const int side = std::max(cellW, cellH);
        // The texture is square because a slot has one size for both axes. The zero fill provides
        // the border around the copied rows.
        std::vector<std::uint8_t> texels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
        for (int row = 0; row < bitmap.height; ++row) {
            std::copy_n(bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(row) * bitmap.width, bitmap.width,
                        texels.begin() + static_cast<std::ptrdiff_t>(row + kGlyphBorder) * side + kGlyphBorder);
        }
        unsigned t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
        ownTextures_.push_back(t);
        slot.texture = t;
        slot.x = slot.y = kGlyphBorder;
        slot.size = side;
    } else {
        // A 12-wide cell at shelfX_ 2040 would end at 2052, past 2048, so it opens a new shelf
        // below the tallest cell of this one.
        if (shelfX_ + cellW > kAtlasSize) {  // next shelf
            shelfY_ += shelfHeight_;
            shelfX_ = shelfHeight_ = 0;
        }
        // Tested after the shelf step, which may itself move past the bottom. After the reset the
        // cell fits at (0, 0), since larger ones took the branch above.
        if (shelfY_ + cellH > kAtlasSize) {  // full: draw what uses it, then start it afresh
            flush();
            resetAtlas();
        }
        // flush() may have left another texture bound.
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, shelfX_ + kGlyphBorder, shelfY_ + kGlyphBorder, bitmap.width, bitmap.height, GL_RED,
                        GL_UNSIGNED_BYTE, bitmap.coverage.data());
        slot.texture = atlas_;
        slot.x = shelfX_ + kGlyphBorder;
        slot.y = shelfY_ + kGlyphBorder;
        slot.size = kAtlasSize;
        shelfX_ += cellW;
        shelfHeight_ = std::max(shelfHeight_, cellH);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    slot.empty = false;
    return glyphs_.emplace(key, slot).first->second;
}

}  // namespace engine
