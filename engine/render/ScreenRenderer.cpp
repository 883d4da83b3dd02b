#include "engine/render/ScreenRenderer.h"

#include <stb/stb_image_write.h>

#include <glm/vec2.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

struct Vert {
    glm::vec2 pos;
    glm::vec4 color;  // 0..1
    glm::vec2 uv;
};

// Pixels [x0, x1) × [y0, y1), rows counted from the bottom.
struct PixelBox {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// floor() without a library call (the baseline instruction set has no rounding instruction).
inline int floorToInt(float v) {
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

std::uint8_t toByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    v = std::min(v, 1.0f) * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(v);
}

bool usableTexture(const Texture* t) {
    return t && t->width() > 0 && t->height() > 0 &&
           t->pixels().size() == static_cast<std::size_t>(t->width()) * static_cast<std::size_t>(t->height()) * 4;
}

// Bilinear sample of RGBA8 pixels (top row first) at texel coordinates (x right, y down),
// texel centres at +0.5; edges clamp.
inline glm::vec4 bilinear(const std::uint8_t* px, int w, int h, float x, float y) {
    x = std::clamp(x - 0.5f, -1.0f, static_cast<float>(w));
    y = std::clamp(y - 0.5f, -1.0f, static_cast<float>(h));
    if (!(x == x) || !(y == y)) return glm::vec4(0.0f);
    const int ix = floorToInt(x), iy = floorToInt(y);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    const int xa = std::clamp(ix, 0, w - 1), xb = std::clamp(ix + 1, 0, w - 1);
    const int ya = std::clamp(iy, 0, h - 1), yb = std::clamp(iy + 1, 0, h - 1);
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    const std::uint8_t* ra = px + static_cast<std::size_t>(ya) * stride;
    const std::uint8_t* rb = px + static_cast<std::size_t>(yb) * stride;
    const std::uint8_t* p00 = ra + xa * 4;
    const std::uint8_t* p10 = ra + xb * 4;
    const std::uint8_t* p01 = rb + xa * 4;
    const std::uint8_t* p11 = rb + xb * 4;
    // 8-bit fixed-point weights: the four texels mix in integers.
    const int ax = static_cast<int>(fx * 256.0f), ay = static_cast<int>(fy * 256.0f);
    const int w00 = (256 - ax) * (256 - ay), w10 = ax * (256 - ay), w01 = (256 - ax) * ay, w11 = ax * ay;
    constexpr float kScale = 1.0f / (255.0f * 65536.0f);
    glm::vec4 out;
    for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<float>(p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11) * kScale;
    }
    return out;
}

// Bilinear coverage of a glyph bitmap at bitmap coordinates; 0 outside it.
float coverage(const FontFace::GlyphBitmap& g, float x, float y) {
    x -= 0.5f;
    y -= 0.5f;
    if (!(x >= -1.0f && y >= -1.0f && x < static_cast<float>(g.width) && y < static_cast<float>(g.height))) return 0.0f;
    const int ix = floorToInt(x), iy = floorToInt(y);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    auto at = [&](int cx, int cy) -> float {
        if (cx < 0 || cy < 0 || cx >= g.width || cy >= g.height) return 0.0f;
        return g.coverage[static_cast<std::size_t>(cy) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(cx)];
    };
    const float top = at(ix, iy) * (1.0f - fx) + at(ix + 1, iy) * fx;
    const float bottom = at(ix, iy + 1) * (1.0f - fx) + at(ix + 1, iy + 1) * fx;
    return (top * (1.0f - fy) + bottom * fy) * kInv255;
}

// Source-over onto a straight-alpha RGBA8 pixel.
inline void blend(std::uint8_t* d, const glm::vec4& s) {
    const float sa = std::clamp(s.a, 0.0f, 1.0f);
    if (!(sa > 0.0f)) return;
    if (sa >= 1.0f) {
        d[0] = toByte(s.r);
        d[1] = toByte(s.g);
        d[2] = toByte(s.b);
        d[3] = 255;
        return;
    }
    if (d[3] == 255) {  // an opaque screen: the usual case
        const float keep = (1.0f - sa) * kInv255;
        d[0] = static_cast<std::uint8_t>(std::clamp(s.r, 0.0f, 1.0f) * sa * 255.0f + d[0] * keep * 255.0f + 0.5f);
        d[1] = static_cast<std::uint8_t>(std::clamp(s.g, 0.0f, 1.0f) * sa * 255.0f + d[1] * keep * 255.0f + 0.5f);
        d[2] = static_cast<std::uint8_t>(std::clamp(s.b, 0.0f, 1.0f) * sa * 255.0f + d[2] * keep * 255.0f + 0.5f);
        return;
    }
    const float da = d[3] * kInv255;
    const float keep = da * (1.0f - sa);
    const float oa = sa + keep;
    const float inv = 1.0f / oa;
    d[0] = toByte((s.r * sa + d[0] * kInv255 * keep) * inv);
    d[1] = toByte((s.g * sa + d[1] * kInv255 * keep) * inv);
    d[2] = toByte((s.b * sa + d[2] * kInv255 * keep) * inv);
    d[3] = toByte(oa);
}

float edge(glm::vec2 a, glm::vec2 b, glm::vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Pixel ownership on shared edges (counter-clockwise, y up): top and left edges own their pixels.
bool topLeft(glm::vec2 from, glm::vec2 to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    return dy < 0.0f || (dy == 0.0f && dx < 0.0f);
}

enum class Fill { Colour, Texture, Glyph };

struct Source {
    Fill fill = Fill::Colour;
    const Texture* texture = nullptr;
    const FontFace::GlyphBitmap* glyph = nullptr;
};

void rasterTriangle(FrameBuffer& fb, Vert a, Vert b, Vert c, const PixelBox& clip, const Source& src) {
    for (const Vert* v : {&a, &b, &c}) {
        if (!std::isfinite(v->pos.x) || !std::isfinite(v->pos.y)) return;
    }
    float area = edge(a.pos, b.pos, c.pos);
    if (area == 0.0f || !std::isfinite(area)) return;
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    const float minX = std::min({a.pos.x, b.pos.x, c.pos.x}), maxX = std::max({a.pos.x, b.pos.x, c.pos.x});
    const float minY = std::min({a.pos.y, b.pos.y, c.pos.y}), maxY = std::max({a.pos.y, b.pos.y, c.pos.y});
    // Pixel centres (x + 0.5, y + 0.5) inside the bounding box, within the clip box.
    auto lo = [](float v, int limit) { return static_cast<int>(std::clamp(std::ceil(v - 0.5f), static_cast<float>(limit), 1e9f)); };
    auto hi = [](float v, int limit) {
        return static_cast<int>(std::clamp(std::floor(v - 0.5f) + 1.0f, -1e9f, static_cast<float>(limit)));
    };
    const int x0 = lo(minX, clip.x0), x1 = hi(maxX, clip.x1);
    const int y0 = lo(minY, clip.y0), y1 = hi(maxY, clip.y1);
    if (x0 >= x1 || y0 >= y1) return;

    const bool tl0 = topLeft(b.pos, c.pos), tl1 = topLeft(c.pos, a.pos), tl2 = topLeft(a.pos, b.pos);
    const float invArea = 1.0f / area;
    const bool flat = a.color == b.color && b.color == c.color;
    const bool opaqueFlat = flat && src.fill == Fill::Colour && a.color.a >= 1.0f;
    const std::uint8_t flatBytes[4] = {toByte(a.color.r), toByte(a.color.g), toByte(a.color.b), 255};
    // Edge function steps per pixel in x.
    const float d0 = -(c.pos.y - b.pos.y), d1 = -(a.pos.y - c.pos.y), d2 = -(b.pos.y - a.pos.y);
    const int tw = src.texture ? src.texture->width() : 0, th = src.texture ? src.texture->height() : 0;
    const std::uint8_t* tp = src.texture ? src.texture->pixels().data() : nullptr;

    // Colour and uv are affine over the triangle: their steps per pixel in x.
    const float e0x = d0 * invArea, e1x = d1 * invArea;
    const glm::vec4 colourDx = (a.color - c.color) * e0x + (b.color - c.color) * e1x;
    const glm::vec2 uvDx = (a.uv - c.uv) * e0x + (b.uv - c.uv) * e1x;
    const float twf = static_cast<float>(tw), thf = static_cast<float>(th);

    for (int y = y0; y < y1; ++y) {
        const glm::vec2 p0(static_cast<float>(x0) + 0.5f, static_cast<float>(y) + 0.5f);
        float w0 = edge(b.pos, c.pos, p0), w1 = edge(c.pos, a.pos, p0), w2 = edge(a.pos, b.pos, p0);
        int x = x0;
        // Jump close to where the row enters the triangle (one pixel early; the tests below
        // stay exact), and leave at its exit.
        float enter = 0.0f;
        for (auto [w, dw] : {std::pair{w0, d0}, std::pair{w1, d1}, std::pair{w2, d2}}) {
            if (w < 0.0f && dw > 0.0f) enter = std::max(enter, -w / dw);
        }
        if (enter > 1.0f) {
            const int skip = static_cast<int>(std::min(enter, static_cast<float>(x1 - x0) + 1.0f)) - 1;
            x += skip;
            w0 += d0 * static_cast<float>(skip);
            w1 += d1 * static_cast<float>(skip);
            w2 += d2 * static_cast<float>(skip);
        }
        std::uint8_t* row = fb.pixels.data() + static_cast<std::size_t>(fb.height - 1 - y) * static_cast<std::size_t>(fb.width) * 4;
        bool entered = false;
        glm::vec4 colour(0.0f);
        glm::vec2 uv(0.0f);
        int lastX = x0;
        for (; x < x1; ++x, w0 += d0, w1 += d1, w2 += d2) {
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) {
                if (entered) break;  // a triangle's row is one run of pixels
                continue;
            }
            if ((w0 == 0.0f && !tl0) || (w1 == 0.0f && !tl1) || (w2 == 0.0f && !tl2)) continue;
            std::uint8_t* d = row + static_cast<std::size_t>(x) * 4;
            if (opaqueFlat) {
                std::memcpy(d, flatBytes, 4);
                entered = true;
                continue;
            }
            if (!entered) {
                const float l0 = w0 * invArea, l1 = w1 * invArea, l2 = 1.0f - l0 - l1;
                colour = flat ? a.color : a.color * l0 + b.color * l1 + c.color * l2;
                uv = a.uv * l0 + b.uv * l1 + c.uv * l2;
                entered = true;
            } else {
                const float steps = static_cast<float>(x - lastX);
                if (!flat) colour += colourDx * steps;
                uv += uvDx * steps;
            }
            lastX = x;
            glm::vec4 s = colour;
            if (src.fill == Fill::Texture) {
                s *= bilinear(tp, tw, th, uv.x * twf, (1.0f - uv.y) * thf);
            } else if (src.fill == Fill::Glyph) {
                s.a *= coverage(*src.glyph, uv.x, uv.y);
            }
            blend(d, s);
        }
    }
}

Vert toVert(const UiVertex& v) {
    return {glm::vec2(v.position.x, v.position.y), glm::vec4(v.color) * kInv255, v.uv};
}

}  // namespace

glm::u8vec4 FrameBuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::size_t ScreenRenderer::GlyphKeyHash::operator()(const GlyphKey& k) const {
    std::size_t h = std::hash<const void*>()(k.face);
    h = h * 1000003u ^ std::hash<std::uint32_t>()(static_cast<std::uint32_t>(k.codepoint));
    h = h * 1000003u ^ std::hash<std::uint32_t>()(k.sizeBits);
    return h;
}

ScreenRenderer::~ScreenRenderer() { detach(); }

void ScreenRenderer::attach(FrameHooks& engine) {
    detach();
    engine_ = &engine;
    hook_ = engine.addPhaseHook(FramePhase::Render, [this] { onRender(); });
}

void ScreenRenderer::detach() {
    if (engine_) engine_->removePhaseHook(hook_);
    engine_ = nullptr;
    hook_ = 0;
}

void ScreenRenderer::onRender() {
    if (!renderEveryFrame && !requested_) return;
    requested_ = false;
    compose();
}

const FrameBuffer& ScreenRenderer::compose() {
    Device* device = Device::hasCurrent() ? &Device::current() : nullptr;
    if (!device) {
        frame_ = {};
        composedFrame_ = static_cast<long long>(Time::frameCount());
        return frame_;
    }
    return compose(collectDrawList(), device->screenWidth(), device->screenHeight());
}

const FrameBuffer& ScreenRenderer::compose(const UiDrawList& list, int width, int height) {
    if (width <= 0 || height <= 0 || width > Texture::kMaxSide || height > Texture::kMaxSide ||
        std::int64_t{width} * height > Texture::kMaxPixels) {
        Log::Error("screen renderer: a screen of {0} x {1} cannot be composed", width, height);
        width = height = 0;
    }
    frame_.width = width;
    frame_.height = height;
    frame_.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    composedFrame_ = static_cast<long long>(Time::frameCount());
    if (frame_.empty()) return frame_;
    const std::uint8_t clear[4] = {toByte(clearColor.r), toByte(clearColor.g), toByte(clearColor.b), toByte(clearColor.a)};
    for (std::size_t i = 0; i < frame_.pixels.size(); i += 4) std::memcpy(frame_.pixels.data() + i, clear, 4);
    drawCamera();
    for (const UiDrawItem& item : list.items) drawItem(item);
    return frame_;
}

const FrameBuffer& ScreenRenderer::readScreenAtEndOfFrame() {
    if (hasFrame() && composedFrame_ == static_cast<long long>(Time::frameCount())) return frame_;
    return compose();
}

void ScreenRenderer::drawCamera() {
    const Texture* cam = camera_.get();
    if (!usableTexture(cam)) return;
    // Cover the screen keeping the image's aspect, centred.
    const float sw = static_cast<float>(frame_.width), sh = static_cast<float>(frame_.height);
    const float tw = static_cast<float>(cam->width()), th = static_cast<float>(cam->height());
    const float scale = std::max(sw / tw, sh / th);
    const float offX = (sw - tw * scale) * 0.5f, offY = (sh - th * scale) * 0.5f;
    const float inv = 1.0f / scale;
    for (int row = 0; row < frame_.height; ++row) {
        std::uint8_t* d = frame_.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame_.width) * 4;
        const float ty = (static_cast<float>(row) + 0.5f - offY) * inv;
        for (int x = 0; x < frame_.width; ++x, d += 4) {
            const float tx = (static_cast<float>(x) + 0.5f - offX) * inv;
            blend(d, bilinear(cam->pixels().data(), cam->width(), cam->height(), tx, ty));
        }
    }
}

void ScreenRenderer::drawItem(const UiDrawItem& item) {
    PixelBox clip{0, 0, frame_.width, frame_.height};
    if (item.clipRect) {
        const Rect& r = *item.clipRect;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) return;
        auto edgeAt = [](float v) { return std::clamp(std::ceil(v - 0.5f), -1.0f, 1e8f); };
        clip.x0 = std::max(clip.x0, static_cast<int>(edgeAt(r.x)));
        clip.y0 = std::max(clip.y0, static_cast<int>(edgeAt(r.y)));
        clip.x1 = std::min(clip.x1, static_cast<int>(edgeAt(r.x + r.width)));
        clip.y1 = std::min(clip.y1, static_cast<int>(edgeAt(r.y + r.height)));
        if (clip.empty()) return;
    }
    if (item.font && !item.glyphs.empty()) {
        if (const FontFace* face = faceFor(item.font)) {
            const auto& vs = item.mesh.vertices;
            for (const UiGlyph& g : item.glyphs) {
                if (g.firstVertex < 0 || static_cast<std::size_t>(g.firstVertex) + 4 > vs.size()) continue;
                const FontFace::GlyphBitmap& bitmap = glyphBitmap(*face, g.codepoint, g.pixelSize);
                if (bitmap.coverage.empty()) continue;
                const FontFace::Glyph& m = face->glyph(g.codepoint);
                const float s = g.pixelSize;
                const float l = static_cast<float>(bitmap.left), t = static_cast<float>(bitmap.top);
                // The quad is the glyph's ink box: its corners in the bitmap's pixels.
                const glm::vec2 uv[4] = {{m.x0 * s - l, -m.y0 * s - t},
                                         {m.x0 * s - l, -m.y1 * s - t},
                                         {m.x1 * s - l, -m.y1 * s - t},
                                         {m.x1 * s - l, -m.y0 * s - t}};
                Vert q[4];
                for (int i = 0; i < 4; ++i) {
                    q[i] = toVert(vs[static_cast<std::size_t>(g.firstVertex + i)]);
                    q[i].uv = uv[i];
                }
                const Source src{Fill::Glyph, nullptr, &bitmap};
                rasterTriangle(frame_, q[0], q[1], q[2], clip, src);
                rasterTriangle(frame_, q[0], q[2], q[3], clip, src);
            }
            return;
        }
    }
    Source src;
    if (!item.font && item.glyphs.empty() && usableTexture(item.texture.get())) {
        src.fill = Fill::Texture;
        src.texture = item.texture.get();
    }
    const auto& vs = item.mesh.vertices;
    const auto& is = item.mesh.indices;
    for (std::size_t i = 0; i + 2 < is.size(); i += 3) {
        if (is[i] >= vs.size() || is[i + 1] >= vs.size() || is[i + 2] >= vs.size()) continue;
        rasterTriangle(frame_, toVert(vs[is[i]]), toVert(vs[is[i + 1]]), toVert(vs[is[i + 2]]), clip, src);
    }
}

const FontFace* ScreenRenderer::faceFor(const std::shared_ptr<const FontAsset>& font) {
    if (auto it = faces_.find(font.get()); it != faces_.end()) return it->second.get();
    if (faces_.size() >= 32) {
        faces_.clear();
        glyphs_.clear();
    }
    auto face = FontFace::create(font);
    if (!face) Log::Error("screen renderer: font {0} cannot be rasterised ({1}); its texts show as boxes", font->name(), face.error().text());
    return faces_.emplace(font.get(), face.valueOr(nullptr)).first->second.get();
}

const FontFace::GlyphBitmap& ScreenRenderer::glyphBitmap(const FontFace& face, char32_t codepoint, float pixelSize) {
    const GlyphKey key{&face, codepoint, std::bit_cast<std::uint32_t>(pixelSize)};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    if (glyphs_.size() >= 8192) glyphs_.clear();
    return glyphs_.emplace(key, face.rasterize(codepoint, pixelSize)).first->second;
}

bool ScreenRenderer::captureScreen(Texture& target, std::string* error) const {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (frame_.empty()) return fail("no screen has been composed yet");
    const int tw = target.width(), th = target.height();
    if (tw <= 0 || th <= 0) return fail("the target texture has no pixels");
    auto& out = target.pixels();
    out.resize(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4);
    if (tw == frame_.width && th == frame_.height) {
        std::memcpy(out.data(), frame_.pixels.data(), out.size());
        return true;
    }
    const float sx = static_cast<float>(frame_.width) / static_cast<float>(tw);
    const float sy = static_cast<float>(frame_.height) / static_cast<float>(th);
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            const glm::vec4 c = bilinear(frame_.pixels.data(), frame_.width, frame_.height, (static_cast<float>(x) + 0.5f) * sx,
                                         (static_cast<float>(y) + 0.5f) * sy);
            std::uint8_t* d = out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)) * 4;
            d[0] = toByte(c.r);
            d[1] = toByte(c.g);
            d[2] = toByte(c.b);
            d[3] = toByte(c.a);
        }
    }
    return true;
}

bool ScreenRenderer::savePNG(const std::filesystem::path& path, std::string* error) const {
    auto fail = [&](const std::string& why) {
        const std::string message = "cannot write screenshot " + path.string() + ": " + why;
        Log::Error("{0}", message);
        if (error) *error = message;
        return false;
    };
    if (frame_.empty()) return fail("no screen has been composed yet");
    if (path.empty() || !path.has_filename()) return fail("the path names no file");
    std::vector<std::uint8_t> png;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &png, frame_.width, frame_.height, 4, frame_.pixels.data(), frame_.width * 4)) {
        return fail("the image could not be encoded");
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return fail("it is a folder");
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail(std::strerror(errno));
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return fail("writing failed");
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fail(ec.message());
    }
    return true;
}

}  // namespace engine
