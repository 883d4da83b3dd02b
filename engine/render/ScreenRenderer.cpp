/*
 * Composes the screen into an offscreen framebuffer and hands it out as a window frame, pixels, a
 * texture or a PNG. Every way in ends in draw(), which prepares context and target, paints the
 * camera picture, the 3D pass and the UI in that order, and presents the result if the context has
 * a window. Pixels are fetched from the GPU only when asked for: frame() reads them once per drawn
 * frame and keeps them, with readBack_ telling whether the copy is current. width_ and height_ are
 * non-zero only after a draw that succeeded.
 */
#include "engine/render/ScreenRenderer.h"

#include <chrono>

#include <GLES3/gl3.h>
#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/core/AtomicFile.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/device/Device.h"
#include "engine/render/GlContext.h"
#include "engine/render/GpuResources.h"
#include "engine/render/ScenePass.h"
#include "engine/render/ShaderLibrary.h"
#include "engine/render/UiPass.h"

namespace engine {

namespace {

// Rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5, cut to 255.
// The test is written as a negation because every comparison with NaN is false.
std::uint8_t toByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    v = std::min(v, 1.0f) * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(v);
}

// A cast cuts towards zero, so negative fractions need one less: -0.25 casts to 0, which is
// greater than -0.25, and gives -1. The value must fit an int; bilinear() clamps before calling.
inline int floorToInt(float v) {
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

// Bilinear sample of RGBA8 pixels (top row first) at texel coordinates (x right, y down),
// texel centres at +0.5; edges clamp.
glm::vec4 bilinear(const std::uint8_t* px, int w, int h, float x, float y) {
    // Moves texel centres onto whole numbers. The clamp keeps the cast to int in range and does
    // not change the result, since beyond the edges both neighbours are the same texel. With x =
    // 0.25 this gives -0.25, so ix = -1, fx = 0.75, and xa and xb are both 0: the plain edge
    // colour.
    x = std::clamp(x - 0.5f, -1.0f, static_cast<float>(w));
    y = std::clamp(y - 0.5f, -1.0f, static_cast<float>(h));
    const int ix = floorToInt(x), iy = floorToInt(y);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    const int xa = std::clamp(ix, 0, w - 1), xb = std::clamp(ix + 1, 0, w - 1);
    const int ya = std::clamp(iy, 0, h - 1), yb = std::clamp(iy + 1, 0, h - 1);
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    const std::uint8_t* ra = px + static_cast<std::size_t>(ya) * stride;
    const std::uint8_t* rb = px + static_cast<std::size_t>(yb) * stride;
    glm::vec4 out;
    for (int c = 0; c < 4; ++c) {
        const float top = ra[xa * 4 + c] * (1.0f - fx) + ra[xb * 4 + c] * fx;
        const float bottom = rb[xa * 4 + c] * (1.0f - fx) + rb[xb * 4 + c] * fx;
        out[c] = (top * (1.0f - fy) + bottom * fy) / 255.0f;
    }
    return out;
}

// The product is taken in 64 bits, so two large sides cannot overflow before the comparison.
bool sizeUsable(int width, int height) {
    return width > 0 && height > 0 && width <= Texture::kMaxSide && height <= Texture::kMaxSide &&
           std::int64_t{width} * height <= Texture::kMaxPixels;
}

constexpr long long kPruneEvery = 120;  // frames drawn between drops of uploads whose assets are gone

// The renderer attached last. Not owned: detach(), which the destructor calls too, clears it.
ScreenRenderer* currentRenderer = nullptr;

}  // namespace

// Counts y from the top row. At a width of 100, pixel (3, 2) starts at byte (2 × 100 + 3) × 4 =
// 812. Positions outside give transparent black instead of an error.
glm::u8vec4 FrameBuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Does not throw without a context: the error stays in status_, context_ stays null, and draw()
// refuses before it would use it.
ScreenRenderer::ScreenRenderer() {
    auto context = GlContext::headless();
    if (!context) {
        status_ = context.error();
        return;
    }
    context_ = *context;
}

// The context is borrowed and must outlive this object, whose destructor still makes it current.
ScreenRenderer::ScreenRenderer(GlContext& context) : context_(&context) {}

ScreenRenderer::~ScreenRenderer() {
    // Comes first, so the frame hook cannot call into an object that is being taken apart.
    detach();
    if (context_ && gpu_ && context_->makeCurrent()) {
        releaseTarget();
        // The passes hold a reference to the GPU resources, so those go last.
        scene_.reset();
        ui_.reset();
        gpu_.reset();
    } else {
        // Without the context its objects cannot be deleted; they go with it.
        (void)scene_.release();
        (void)ui_.release();
        (void)gpu_.release();
    }
}

// Detaching first keeps it to one hook at a time. The hook captures `this` and engine_ is a bare
// pointer, so the FrameHooks object must stay alive until detach().
void ScreenRenderer::attach(FrameHooks& engine) {
    detach();
    engine_ = &engine;
    hook_ = engine.addPhaseHook(FramePhase::Render, [this] { onRender(); });
    currentRenderer = this;
}

void ScreenRenderer::detach() {
    if (engine_) engine_->removePhaseHook(hook_);
    engine_ = nullptr;
    hook_ = 0;
    // Another renderer may have been attached since; its registration is left alone.
    if (currentRenderer == this) currentRenderer = nullptr;
}

ScreenRenderer* ScreenRenderer::current() { return currentRenderer; }

// Hands over the time spent presenting since the last call and starts again from zero.
double ScreenRenderer::takePresentSeconds() {
    const double s = presentSeconds_;
    presentSeconds_ = 0;
    return s;
}

// Skips the work of a frame nobody will look at: it draws only when told to draw every frame, when
// one was requested, or when a window shows it.
void ScreenRenderer::onRender() {
    const bool looked = renderEveryFrame || requested_ || (context_ && context_->presents());
    if (!looked) return;
    // Cleared before drawing, so a request made while this frame is drawn counts for the next one.
    requested_ = false;
    // draw() raises the counter only after presenting, so an unchanged count shows that it stopped
    // earlier.
    const long long shownBefore = shownFrames_;
    render();
    // A window reads its events every frame, also when nothing could be shown.
    if (context_ && context_->presents() && shownFrames_ == shownBefore) context_->pollEvents();
}

void ScreenRenderer::render() {
    if (!Device::hasCurrent()) {
        width_ = height_ = 0;
        composedFrame_ = static_cast<long long>(Time::frameCount());
        return;
    }
    draw(nullptr, Device::current().screenWidth(), Device::current().screenHeight());
}

const FrameBuffer& ScreenRenderer::compose() {
    render();
    return frame();
}

const FrameBuffer& ScreenRenderer::compose(const UiDrawList& list, int width, int height) {
    draw(&list, width, height);
    return frame();
}

// Reuses the picture if it was already drawn in this frame, so several readers in one frame cost
// one draw.
const FrameBuffer& ScreenRenderer::readScreenAtEndOfFrame() {
    if (hasFrame() && composedFrame_ == static_cast<long long>(Time::frameCount())) return frame();
    return compose();
}

// Needs the context current. Zeroing the names makes a second call harmless, and zeroing the size
// makes prepare() build a new target.
void ScreenRenderer::releaseTarget() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    framebuffer_ = colour_ = depth_ = 0;
    targetWidth_ = targetHeight_ = 0;
}

// The GPU objects are made here on first use and not in the constructor, because they need a
// current context. context_ must not be null; callers check status_ first.
bool ScreenRenderer::ensureGpu() {
    if (!context_->makeCurrent()) {
        Log::Error("screen renderer: its drawing context cannot be made current");
        return false;
    }
    if (!gpu_) {
        gpu_ = std::make_unique<GpuResources>();
        ui_ = std::make_unique<UiPass>(*gpu_);
        scene_ = std::make_unique<ScenePass>(*gpu_);
    }
    return true;
}

bool ScreenRenderer::prepare(int width, int height) {
    if (!ensureGpu()) return false;
    // The usual case: the size has not changed, so the target is reused. ensureGpu() has to run
    // before this all the same, as drawing needs the context current.
    if (targetWidth_ == width && targetHeight_ == height && framebuffer_) return true;
    if (width > gpu_->maxTextureSize() || height > gpu_->maxTextureSize()) {
        Log::Error("screen renderer: a screen of {0} x {1} is larger than this device draws", width, height);
        return false;
    }
    releaseTarget();
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // Depth and stencil share one renderbuffer, attached below to both points at once.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Leaves no half-made target behind, so the next draw tries again from the start.
        releaseTarget();
        Log::Error("screen renderer: no framebuffer of {0} x {1} can be made", width, height);
        return false;
    }
    targetWidth_ = width;
    targetHeight_ = height;
    return true;
}

// Draws `list` as the UI, or the collected one when it is null.
bool ScreenRenderer::draw(const UiDrawList* list, int width, int height) {
    composedFrame_ = static_cast<long long>(Time::frameCount());
    // Marks the old pixels as outdated and the frame as missing. The size is set again only once
    // everything is drawn, so a return in between leaves no frame to read.
    readBack_ = false;
    width_ = height_ = 0;
    if (!sizeUsable(width, height)) {
        Log::Error("screen renderer: a screen of {0} x {1} cannot be composed", width, height);
        return false;
    }
    if (!status_) {
        // status_ does not recover by itself, so the reason is logged once instead of every frame.
        if (!reported_) Log::Error("screen renderer: nothing can be drawn: {0}", status_.error().text());
        reported_ = true;
        return false;
    }
    if (!prepare(width, height)) return false;
    // Cached programs were built from the earlier shader text. Dropping them makes the passes
    // build them again on next use; this needs the context that prepare() made current.
    if (shaderGeneration_ != ShaderLibrary::generation()) {  // shaders were defined anew
        shaderGeneration_ = ShaderLibrary::generation();
        gpu_->forgetPrograms();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width, height);
    // glClear is limited by the scissor box and the write masks, so whatever the last frame left
    // there is undone first.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    // 1.0 is the farthest depth. The first camera of the 3D pass relies on this clear and does
    // none itself.
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Painted back to front: the camera picture, the 3D scene over it, the UI on top.
    if (auto picture = cameraImage()) ui_->drawCover(*picture, width, height);
    scene_->draw(width, height, ambientLight);
    if (list) {
        ui_->draw(*list, width, height);
    } else {
        ui_->draw(collectDrawList(), width, height);
    }
    width_ = width;
    height_ = height;
    if (context_->presents()) {
        // Presenting can wait for the display, so its time is added up separately from the
        // drawing.
        const auto before = std::chrono::steady_clock::now();
        context_->present(framebuffer_, width, height);
        presentSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        ++shownFrames_;
    }
    // Runs on drawn frames 120, 240 and so on, here because the context is still current.
    if (++framesDrawn_ % kPruneEvery == 0) gpu_->prune();
    return true;
}

// The reference is to a buffer that the first read after another draw overwrites, so a caller that
// needs the pixels longer must copy them.
const FrameBuffer& ScreenRenderer::frame() const {
    if (readBack_) return frame_;
    // Set before reading, so a failed read is not tried again for this frame; the caller then gets
    // zeroed pixels of the frame's size.
    readBack_ = true;
    frame_.width = width_;
    frame_.height = height_;
    frame_.pixels.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    if (frame_.empty() || !context_ || !context_->makeCurrent()) return frame_;
    std::vector<std::uint8_t> rows(frame_.pixels.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // Four-byte pixels make every row a multiple of 4, so no padding is added and the rows lie
    // close together.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The framebuffer's first row is the bottom one.
    const std::size_t stride = static_cast<std::size_t>(width_) * 4;
    // Turns the picture over: with three rows, row 0 of the result comes from row 2 of the read.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(frame_.pixels.data() + static_cast<std::size_t>(y) * stride,
                    rows.data() + static_cast<std::size_t>(height_ - 1 - y) * stride, stride);
    }
    return frame_;
}

// Fills the whole target, keeping its size and format. Three ways from cheap to dear: a straight
// copy, a copy that drops alpha for a three-byte target, and resampling when the sizes differ.
Status ScreenRenderer::captureScreen(Texture& target) const {
    if (!hasFrame()) return Error::because("no screen has been drawn yet");
    const int tw = target.width(), th = target.height();
    if (tw <= 0 || th <= 0) return Error::because("the target texture has no pixels");
    const FrameBuffer& f = frame();
    auto& out = target.pixels();
    const std::size_t n = static_cast<std::size_t>(target.bytesPerPixel());
    out.resize(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * n);
    if (tw == f.width && th == f.height && n == 4) {
        std::memcpy(out.data(), f.pixels.data(), out.size());
    } else if (tw == f.width && th == f.height) {
        for (std::size_t i = 0, count = out.size() / n; i < count; ++i) std::memcpy(out.data() + i * n, f.pixels.data() + i * 4, n);
    } else {
        // Frame pixels per target pixel. Shrinking 200 to 100 gives 2: target pixel 0 samples at
        // 0.5 × 2 = 1.0, the border between texels 0 and 1, and so takes half of each.
        const float sx = static_cast<float>(f.width) / static_cast<float>(tw);
        const float sy = static_cast<float>(f.height) / static_cast<float>(th);
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                const glm::vec4 c = bilinear(f.pixels.data(), f.width, f.height, (static_cast<float>(x) + 0.5f) * sx,
                                             (static_cast<float>(y) + 0.5f) * sy);
                std::uint8_t* d = out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)) * n;
                d[0] = toByte(c.r);
                d[1] = toByte(c.g);
                d[2] = toByte(c.b);
                if (n == 4) d[3] = toByte(c.a);
            }
        }
    }
    target.apply();
    return {};
}

// Copies a rectangle at its own scale. Both the screen position and the destination count y from
// the bottom, although pixel buffers keep the top row first. Draws first if this frame has no
// picture yet. All checks come before the first write, so a refused call leaves the target as it
// was.
Status ScreenRenderer::readPixels(int x, int y, int width, int height, Texture& target, int destX, int destY) {
    if (width <= 0 || height <= 0) return Error::because(fmt::format("the rectangle of {} x {} pixels is empty", width, height));
    if (!hasFrame() || composedFrame_ != static_cast<long long>(Time::frameCount())) render();
    if (!hasFrame()) return Error::because("no screen could be drawn");
    // Written as a subtraction because x + width could overflow. On a screen 100 wide, x = 90 with
    // width 20 fails, as 20 > 10.
    if (x < 0 || y < 0 || width > width_ - x || height > height_ - y) {
        return Error::because(fmt::format("the rectangle ({}, {}, {}, {}) does not lie inside the screen of {} x {}", x, y, width,
                                          height, width_, height_));
    }
    if (destX < 0 || destY < 0 || width > target.width() - destX || height > target.height() - destY) {
        return Error::because(fmt::format("{} x {} pixels at ({}, {}) do not fit into the texture of {} x {}", width, height, destX,
                                          destY, target.width(), target.height()));
    }
    // The rectangle's rows, bottom first, RGBA.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* rows = nullptr;
    std::size_t stride = rowBytes;
    if (readBack_) {  // the frame is on this side already: its rows run from the top
        stride = static_cast<std::size_t>(width_) * 4;
        // Points at the bottom row of the rectangle: on a screen 100 high, y = 10 is row 89 from
        // the top. The loop below then steps backwards through memory.
        rows = frame_.pixels.data() + static_cast<std::size_t>(height_ - 1 - y) * stride + static_cast<std::size_t>(x) * 4;
    } else {
        if (!context_->makeCurrent()) return Error::because("the drawing context cannot be made current");
        // Reads just the rectangle, not the whole screen, into a buffer kept between calls to save
        // allocations.
        readScratch_.resize(rowBytes * static_cast<std::size_t>(height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readScratch_.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        rows = readScratch_.data();
    }
    const std::size_t n = static_cast<std::size_t>(target.bytesPerPixel());
    const std::size_t targetStride = static_cast<std::size_t>(target.width()) * n;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* from = readBack_ ? rows - static_cast<std::size_t>(r) * stride : rows + static_cast<std::size_t>(r) * stride;
        // In a target 64 high with destY = 0, the rectangle's bottom row (r = 0) lands in row 63,
        // the last one.
        std::uint8_t* to = target.pixels().data() + static_cast<std::size_t>(target.height() - 1 - destY - r) * targetStride +
                           static_cast<std::size_t>(destX) * n;
        if (n == 4) {
            std::memcpy(to, from, rowBytes);
        } else {
            for (int c = 0; c < width; ++c, to += 3, from += 4) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }
    target.apply();
    return {};
}

// Puts a texture on the GPU ahead of its first use. status_ is checked before ensureGpu(), which
// uses context_ without a test. Zero from texture() means it was refused.
Status ScreenRenderer::upload(const std::shared_ptr<Texture>& texture) {
    if (!texture) return Error::because("there is no texture");
    if (!status_) return status_;
    if (!ensureGpu()) return Error::because("the drawing context cannot be made current");
    if (!gpu_->texture(texture)) return Error::because(fmt::format("the texture \"{}\" cannot be uploaded", texture->name()));
    return {};
}

Status ScreenRenderer::savePNG(const std::filesystem::path& path) const {
    // Logs each failure and returns it too, so it is seen even when the caller ignores the result.
    auto fail = [&](const std::string& why) -> Status {
        Error e("cannot write screenshot " + path.string(), why);
        Log::Error("{0}", e.text());
        return e;
    };
    if (!hasFrame()) return fail("no screen has been drawn yet");
    if (path.empty() || !path.has_filename()) return fail("the path names no file");
    const FrameBuffer& f = frame();
    std::vector<std::uint8_t> png;
    // stb may deliver the file in several pieces, so each one is appended. Encoding into memory
    // first means an encoder failure touches nothing on disk.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &png, f.width, f.height, 4, f.pixels.data(), f.width * 4)) {
        return fail("the image could not be encoded");
    }
    // Whole or not at all (AtomicFile); into a folder that is there, never one made for it.
    try {
        FileSystem& fs = FileSystem::current();
        if (fs.isFolder(path)) return fail("it is a folder");
        // A bare file name such as "shot.png" has an empty parent path, which stands for the
        // working folder.
        const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        if (!fs.isFolder(folder)) return fail("the folder " + folder.string() + " does not exist");
        AtomicFile::StagedWrite staged(path, true);
        staged.append(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        staged.commit();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return {};
}

}  // namespace engine
