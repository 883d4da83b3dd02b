// Drawing cost on OpenGL ES through EGL (Mesa's software rasterizer here): two frames of the
// screen renderer, each against a minimal OpenGL ES program that draws the same quads and
// triangles in the same context, in the same run.
//
//   UI frame:    1080 × 1920, 300 textured, tinted images (a third translucent) and 50 texts;
//                the renderer collects the UI draw list, batches and draws it; the reference
//                draws the same vertices from buffers made once, in two draw calls (its glyph
//                coverage texture the size of the renderer's glyph atlas).
//   Model frame: a 20,000-triangle skinned model (20 bones, moving each frame) over a
//                1280 × 720 camera picture uploaded each frame; the reference uploads the same
//                picture, draws it and the same triangles skinned by the same vertex work.
//   Capture:     the drawn 1080 × 1920 screen read back into a 24-bit RGB texture and
//                uploaded (a colouring page's capture); the reference reads back, packs and
//                uploads the same number of pixels by hand.
// Each frame ends with glFinish, so the time is the drawing's, not just its submission. The
// renderer's frame and the reference's run by turns, so both meet the same load; the counters
// and the lines printed at the end give both times and their ratio (renderer / reference).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/render/GlContext.h"
#include "engine/render/Light.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/UiPass.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDrawList.h"

namespace {

// The quad shader and the model frame's camera quad, crop and projection repeat these two numbers
// as literals; change them together.
constexpr int kW = 1080, kH = 1920;

// With anchors and pivot at (0, 0), x and y are the distance of the object's lower left corner
// from the parent's, in the same pixel space that the reference's quad shader expects.
engine::SceneObject* place(const std::string& name, engine::SceneObject* parent, float x, float y, float w, float h) {
    auto* o = engine::SceneObject::createUI(name, &parent->transform());
    auto* r = o->rectTransform();
    r->anchorMin = r->anchorMax = {0, 0};
    r->pivot = {0, 0};
    r->anchoredPosition = {x, y};
    r->sizeDelta = {w, h};
    return o;
}

// Red rises with the column and green with the row, in integer steps. In a 64 × 64 pattern, pixel
// 65 is column 1, row 1, so both are 1 * 255 / 64 = 3. Alpha is 255, so translucency comes only
// from the tint.
std::shared_ptr<engine::Texture> pattern(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const std::size_t p = i / 4;
        px[i] = static_cast<std::uint8_t>(p % w * 255 / w);
        px[i + 1] = static_cast<std::uint8_t>(p / w * 255 / h);
        px[i + 2] = 160;
        px[i + 3] = 255;
    }
    return std::make_shared<engine::Texture>(w, h, std::move(px));
}

// ---- the reference program ------------------------------------------------------------

GLuint compile(const char* vs, const char* fs) {
    auto stage = [](GLenum kind, const char* text) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint a = stage(GL_VERTEX_SHADER, vs), b = stage(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, a);
    glAttachShader(p, b);
    glLinkProgram(p);
    // The shaders are still attached, so GL only marks them here and frees them when the program
    // is deleted.
    glDeleteShader(a);
    glDeleteShader(b);
    return p;
}

// The format picks the storage too: GL_RED becomes one byte per pixel, anything else four. The new
// texture stays bound and the unpack alignment stays at 1, so later uploads set the alignment they
// want.
GLuint texture(GLenum format, int w, int h, const void* data) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RED ? GL_R8 : GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, data);
    // There are no mipmaps, and the default minifying filter would need them; without this line
    // the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// The reference's own screen, of the renderer's size, with a depth buffer for the model frame. It
// needs a current GL context, so the benchmarks make it after the ScreenRenderer and, by the
// reverse order of destruction, lose it before the renderer goes. The constructor leaves its
// framebuffer bound.
struct Target {
    GLuint fbo = 0, colour = 0, depth = 0;
    Target() {
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    ~Target() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
        glDeleteRenderbuffers(1, &depth);
    }
};

// Turns pixels into clip space with the origin at the lower left: (0, 0) becomes (-1, -1) and
// (540, 960) becomes (0, 0).
constexpr const char* kQuadVs = R"(#version 300 es
layout(location = 0) in vec2 p; layout(location = 1) in vec4 c; layout(location = 2) in vec2 uv;
out vec4 vc; out vec2 vuv;
void main() { vc = c; vuv = uv; gl_Position = vec4(p / vec2(1080.0, 1920.0) * 2.0 - 1.0, 0.0, 1.0); })";
constexpr const char* kImageFs = R"(#version 300 es
precision highp float; in vec4 vc; in vec2 vuv; uniform sampler2D t; out vec4 o;
void main() { o = texture(t, vuv) * vc; })";
// The texture's red channel is coverage: it scales the alpha only, and the colour comes from the
// vertex.
constexpr const char* kGlyphFs = R"(#version 300 es
precision highp float; in vec4 vc; in vec2 vuv; uniform sampler2D t; out vec4 o;
void main() { o = vec4(vc.rgb, vc.a * texture(t, vuv).r); })";

// The attribute offsets below are written as numbers and rest on this layout: position at 0,
// colour at 8, texture coordinates at 12, 20 bytes in all.
struct QuadVertex {
    float x, y;
    std::uint8_t c[4];
    float u, v;
};

// ---- the UI frame ---------------------------------------------------------------------

struct UiScene {
    // As a member, the engine exists before the constructor's body makes scene objects, and it
    // lives as long as the scene.
    engine::Engine eng;
    UiScene() {
        engine::Log::consoleEnabled(false);
        eng.device().screenSize(kW, kH);
        auto* root = engine::SceneObject::createUI("Canvas");
        root->addComponent<engine::Canvas>();
        // One sprite serves the 300 images, which is what lets the reference draw them with a
        // single texture in one call.
        auto sprite = engine::Sprite::whole(pattern(64, 64));
        for (int i = 0; i < 300; ++i) {
            // 15 columns of 20 rows of 100 × 100 images, overlapping their neighbours a little.
            auto* image = place("Image" + std::to_string(i), root, static_cast<float>(i % 15) * 70.0f,
                                static_cast<float>(i / 15) * 95.0f, 100, 100)
                              ->addComponent<engine::Image>();
            image->sprite = sprite;
            // Images 0, 3, 6 and so on are half transparent, 100 of the 300. The last image,
            // number 299, sits in column 14, row 19, at (980, 1805), so it still ends inside the
            // screen, at (1080, 1905).
            image->color = engine::Color(1, 0.8f, 0.6f, i % 3 == 0 ? 0.5f : 1.0f);
        }
        for (int i = 0; i < 50; ++i) {
            // Five columns of ten rows; text 49 lies at (840, 1710). The texts come after the
            // images under the same canvas, so they are drawn over them.
            auto* text = place("Text" + std::to_string(i), root, static_cast<float>(i % 5) * 210.0f,
                               static_cast<float>(i / 5) * 190.0f, 200, 60)
                             ->addComponent<engine::Text>();
            text->text = "Hello 你好 " + std::to_string(i);
            text->fontSize = 36;
            text->color = engine::Color(1, 1, 1, 1);
        }
    }
};

// The same vertices as the renderer's frame, made once: images with their texture, glyph quads
// on a coverage texture the size of the renderer's glyph atlas; two draw calls a frame.
class UiReference {
public:
    // Takes the geometry from the UI draw list of the living scene, so a UiScene must exist when
    // this is made. Later changes to the scene don't reach these buffers.
    UiReference() {
        const engine::UiDrawList list = engine::collectDrawList();
        std::vector<QuadVertex> images, glyphs;
        for (const auto& item : list.items) {
            // Items that carry glyphs go to the glyph list and the others to the image list, so
            // each list needs one program and one texture.
            const bool text = !item.glyphs.empty();
            auto& vs = text ? glyphs : images;
            auto& is = text ? glyphIndex_ : imageIndex_;
            // An item's indices count from its own first vertex, so they are shifted by the
            // vertices already in the list: after one item of 4 vertices, indices 0, 1, 2 become
            // 4, 5, 6.
            const auto base = static_cast<std::uint32_t>(vs.size());
            for (const auto& v : item.mesh.vertices) {
                // The upload puts the first pixel row at v = 0 while the draw list counts v from
                // the other end, hence the flip: 0.25 becomes 0.75.
                vs.push_back({v.position.x, v.position.y, {v.color.r, v.color.g, v.color.b, v.color.a}, v.uv.x, 1.0f - v.uv.y});
            }
            for (auto i : item.mesh.indices) is.push_back(base + i);
        }
        constexpr int atlas = engine::UiPass::kAtlasSize;
        // A flat coverage of 200 out of 255 stands for the glyph shapes. The letters can't be
        // read, but each glyph pixel is still sampled and blended.
        const std::vector<std::uint8_t> coverage(static_cast<std::size_t>(atlas) * atlas, 200);
        const auto pat = pattern(64, 64);
        imageTex_ = texture(GL_RGBA, 64, 64, pat->pixels().data());
        glyphTex_ = texture(GL_RED, atlas, atlas, coverage.data());
        imageProgram_ = compile(kQuadVs, kImageFs);
        glyphProgram_ = compile(kQuadVs, kGlyphFs);
        glGenVertexArrays(2, vao_);
        glGenBuffers(2, vbo_);
        glGenBuffers(2, ibo_);
        // Round 0 sets up the images and round 1 the glyphs, the order that frame() relies on.
        for (int k = 0; k < 2; ++k) {
            const auto& vs = k ? glyphs : images;
            const auto& is = k ? glyphIndex_ : imageIndex_;
            glBindVertexArray(vao_[k]);
            glBindBuffer(GL_ARRAY_BUFFER, vbo_[k]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vs.size() * sizeof(QuadVertex)), vs.data(), GL_STATIC_DRAW);
            // The index buffer's binding is kept in the bound vertex array, so this must follow
            // glBindVertexArray; frame() then binds only the array.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_[k]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(is.size() * 4), is.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
            glEnableVertexAttribArray(1);
            // Normalised, so a byte of 255 reaches the shader as 1.0.
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), reinterpret_cast<void*>(8));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(12));
        }
        glBindVertexArray(0);
    }
    ~UiReference() {
        glDeleteVertexArrays(2, vao_);
        glDeleteBuffers(2, vbo_);
        glDeleteBuffers(2, ibo_);
        glDeleteTextures(1, &imageTex_);
        glDeleteTextures(1, &glyphTex_);
        glDeleteProgram(imageProgram_);
        glDeleteProgram(glyphProgram_);
    }
    // Sets the state it depends on itself, because the renderer draws in the same context between
    // two calls and leaves its own state behind.
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glViewport(0, 0, kW, kH);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // glClear obeys the scissor box and the depth mask, so both are reset before it; otherwise
        // it could clear only a part of the target or leave the depth as it was.
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        // There is no depth test here, so the order of the calls decides what is on top: images
        // first, then glyphs.
        glUseProgram(imageProgram_);
        glBindTexture(GL_TEXTURE_2D, imageTex_);
        glBindVertexArray(vao_[0]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(imageIndex_.size()), GL_UNSIGNED_INT, nullptr);
        glUseProgram(glyphProgram_);
        glBindTexture(GL_TEXTURE_2D, glyphTex_);
        glBindVertexArray(vao_[1]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(glyphIndex_.size()), GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glFinish();
    }

private:
    Target target_;
    // Kept after the upload because frame() takes its index counts from their sizes.
    std::vector<std::uint32_t> imageIndex_, glyphIndex_;
    GLuint imageTex_ = 0, glyphTex_ = 0, imageProgram_ = 0, glyphProgram_ = 0;
    GLuint vao_[2] = {}, vbo_[2] = {}, ibo_[2] = {};
};

// Runs the renderer's frame and the reference's frame by turns, so that both meet the same
// load on the machine; the benchmark's time is the renderer's.
template <class Ours, class Reference>
void byTurns(benchmark::State& state, Ours&& ours, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    // One untimed turn of each keeps the costs of first use out of the figures. It also counts as
    // a frame for callers that animate, and does so equally on both sides.
    ours();
    reference();
    double oursSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        // The end of one turn is the start of the other. Both callables must therefore finish
        // their GL work before returning, or the rest of it would be charged to the other side.
        const auto t1 = Clock::now();
        reference();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count(), b = std::chrono::duration<double>(t2 - t1).count();
        oursSeconds += a;
        referenceSeconds += b;
        // Only counts for benchmarks registered with UseManualTime(), as the users of this
        // function are.
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["renderer_ms"] = oursSeconds / n * 1e3;
    state.counters["reference_ms"] = referenceSeconds / n * 1e3;
    // The ratio of the sums, not the mean of the ratios: with 2 and 4 ms against 1 and 4 ms it is
    // 6 / 5 = 1.2, where the mean of the ratios would be 1.5. Long frames weigh more this way.
    state.counters["ratio"] = oursSeconds / referenceSeconds;
}

void BM_UiFrame(benchmark::State& state) {
    UiScene scene;
    engine::ScreenRenderer renderer;
    if (!renderer.status()) {
        state.SkipWithError(renderer.status().error().text().c_str());
        return;
    }
    renderer.render();  // glyphs rasterised, textures and shaders made
    // Made after the renderer for its GL context, and destroyed before it, so its GL objects are
    // deleted while the renderer still lives.
    UiReference reference;
    byTurns(
        state,
        [&] {
            renderer.render();
            glFinish();
        },
        [&] { reference.frame(); });
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- the model frame ------------------------------------------------------------------

constexpr int kRings = 100, kSegments = 100, kBones = 20;

// A tube 4 units tall and 1.6 across, 100 × 100 quads (20,000 triangles), skinned to 20 bones
// stacked along its height, each vertex shared by the two nearest.
std::shared_ptr<engine::Mesh> tube() {
    // The grid has 101 × 101 vertices. The last column repeats the first one's place so that u can
    // run on to 1 at the seam instead of jumping back to 0.
    auto m = std::make_shared<engine::Mesh>();
    for (int r = 0; r <= kRings; ++r) {
        const float y = -2.0f + 4.0f * static_cast<float>(r) / kRings;
        // The ring's height measured in bones, from 0 to 19. Ring 50 gives 9.5, so its vertices
        // take half of bone 9 and half of bone 10.
        const float b = static_cast<float>(r) / kRings * (kBones - 1);
        const int b0 = static_cast<int>(std::floor(b));
        // At the top ring b is 19 and there is no bone 20. The clamp names bone 19 twice, with
        // weights 1 and 0.
        const int b1 = std::min(b0 + 1, kBones - 1);
        const float w1 = b - static_cast<float>(b0);
        for (int s = 0; s <= kSegments; ++s) {
            const float a = 6.2831853f * static_cast<float>(s) / kSegments;
            m->vertices.emplace_back(0.8f * std::cos(a), y, 0.8f * std::sin(a));
            m->normals.emplace_back(std::cos(a), 0.0f, std::sin(a));
            m->uvs.emplace_back(static_cast<float>(s) / kSegments, static_cast<float>(r) / kRings);
            m->boneIndices.emplace_back(b0, b1, 0, 0);
            m->boneWeights.emplace_back(1.0f - w1, w1, 0.0f, 0.0f);
        }
    }
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSegments; ++s) {
            // a and b are neighbours on one ring, c and d the ones above them. The first quad is
            // 0, 1, 101, 102 and gives the triangles (0, 101, 1) and (1, 101, 102). This winding
            // faces outwards; the reference's culling depends on it.
            const int a = r * (kSegments + 1) + s, b = a + 1, c = a + kSegments + 1, d = c + 1;
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    }
    for (int i = 0; i < kBones; ++i) {
        const float y = -2.0f + 4.0f * static_cast<float>(i) / (kBones - 1);
        // The inverse of the bone's rest position. A bone at rest then multiplies to the identity,
        // and a moved one leaves only its displacement.
        m->bindposes.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(0, -y, 0)));
    }
    return m;
}

// Sideways offset of a bone, at most 0.05 units, with each bone 0.3 radians ahead of the one
// below. The renderer's side and the reference each count their own frames, one per turn, so both
// draw the same pose in the same turn.
float sway(int bone, int frame) { return 0.05f * std::sin(0.1f * static_cast<float>(frame) + 0.3f * static_cast<float>(bone)); }

void BM_ModelFrame(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    engine::Engine eng;
    eng.device().screenSize(kW, kH);
    engine::ScreenRenderer renderer;
    if (!renderer.status()) {
        state.SkipWithError(renderer.status().error().text().c_str());
        return;
    }
    auto picture = pattern(1280, 720);
    renderer.cameraImage(picture);
    auto* cam = engine::SceneObject::create("Main Camera");
    cam->tag("MainCamera");
    cam->transform().position({0, 0, -6});
    cam->addComponent<engine::Camera>();
    engine::SceneObject::create("Directional Light")->addComponent<engine::Light>()->transform().eulerAngles({40, 20, 0});
    auto* model = engine::SceneObject::create("Model");
    std::vector<engine::Transform*> bones;
    for (int i = 0; i < kBones; ++i) {
        auto* b = engine::SceneObject::create("Bone" + std::to_string(i), &model->transform());
        // The same heights as the bind poses in tube(); if they differed, the tube would be
        // stretched even at rest.
        b->transform().localPosition({0, -2.0f + 4.0f * static_cast<float>(i) / (kBones - 1), 0});
        bones.push_back(&b->transform());
    }
    auto* skin = engine::SceneObject::create("Body", &model->transform())->addComponent<engine::SkinnedMeshRenderer>();
    skin->sharedMesh = tube();
    // The order must be that of the bone indices in tube(), since a vertex names its bones by
    // their place in this list.
    for (auto* b : bones) skin->bones.emplace_back(b);
    auto material = std::make_shared<engine::Material>();
    material->shader = "Lit";
    material->mainTexture = pattern(256, 256);
    skin->sharedMaterial(material);
    int frame = 0;
    // Moves the bones only in x; their heights stay at the rest values.
    auto move = [&] {
        ++frame;
        for (int i = 0; i < kBones; ++i) bones[static_cast<std::size_t>(i)]->localPosition({sway(i, frame), -2.0f + 4.0f * i / (kBones - 1.0f), 0});
    };

    // The reference: the same picture, quad and triangles, drawn by hand.

constexpr const char* kSkinVs = R"(#version 300 es
layout(location = 0) in vec3 p; layout(location = 1) in vec3 n; layout(location = 2) in vec2 uv;
layout(location = 3) in uvec4 bi; layout(location = 4) in vec4 bw;
uniform vec4 bones[192]; uniform mat4 vp;
out vec3 vn; out vec2 vuv;
void main() {
    vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
    for (int k = 0; k < 4; ++k) { int b = int(bi[k]) * 3; r0 += bw[k] * bones[b]; r1 += bw[k] * bones[b + 1]; r2 += bw[k] * bones[b + 2]; }
    vec4 q = vec4(p, 1.0);
    vn = vec3(dot(r0.xyz, n), dot(r1.xyz, n), dot(r2.xyz, n));
    vuv = uv;
    gl_Position = vp * vec4(dot(r0, q), dot(r1, q), dot(r2, q), 1.0);
})";
// l points the way the light travels, hence -l. The light never falls below 0.4, and the normal is
// normalised again because blending and interpolation change its length. v is flipped as in the UI
// reference.
constexpr const char* kLitFs = R"(#version 300 es
precision highp float; in vec3 vn; in vec2 vuv; uniform sampler2D t; uniform vec3 l; out vec4 o;
void main() { vec4 c = texture(t, vec2(vuv.x, 1.0 - vuv.y)); o = vec4(c.rgb * (0.4 + max(dot(normalize(vn), -l), 0.0)), c.a); })";

    const auto mesh = tube();
    // One interleaved vertex of 56 bytes: position at 0, normal at 12, texture coordinates at 24,
    // bone indices at 32, weights at 40. The attribute offsets below repeat these numbers.
    struct V {
        float p[3], n[3], uv[2];
        std::uint16_t b[4];
        float w[4];
    };
    std::vector<V> vs(mesh->vertices.size());
    for (std::size_t i = 0; i < vs.size(); ++i) {
        std::memcpy(vs[i].p, &mesh->vertices[i], 12);
        std::memcpy(vs[i].n, &mesh->normals[i], 12);
        std::memcpy(vs[i].uv, &mesh->uvs[i], 8);
        for (int k = 0; k < 4; ++k) {
            vs[i].b[k] = mesh->boneIndices[i][k];
            vs[i].w[k] = mesh->boneWeights[i][k];
        }
    }
    GLuint vao, vbo, ibo;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vs.size() * sizeof(V)), vs.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->triangles.size() * 4), mesh->triangles.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(24));
    glEnableVertexAttribArray(3);
    glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, sizeof(V), reinterpret_cast<void*>(32));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(40));
    glBindVertexArray(0);
    // The camera picture: a full-screen quad, cover-cropped like the renderer's.
    const float scale = std::max(1080.0f / 1280.0f, 1920.0f / 720.0f);
    // The scale is the larger of 0.84 and 2.67, so the picture fills the height and is 3413 pixels
    // wide. Of these 1166.7 are cut on each side, which is 437.5 picture pixels, so u runs from
    // 0.342 to 0.658.
    const float u0 = -((1080.0f - 1280.0f * scale) * 0.5f) / scale / 1280.0f, u1 = 1.0f - u0;
    // v is 1 at the bottom and 0 at the top, so the picture's first pixel row lands at the top of
    // the screen.
    const QuadVertex quad[4] = {{0, 0, {255, 255, 255, 255}, u0, 1}, {0, 1920, {255, 255, 255, 255}, u0, 0},
                                {1080, 1920, {255, 255, 255, 255}, u1, 0}, {1080, 0, {255, 255, 255, 255}, u1, 1}};
    const std::uint32_t quadIndex[6] = {0, 1, 2, 0, 2, 3};
    GLuint qvao, qvbo, qibo;
    glGenVertexArrays(1, &qvao);
    glGenBuffers(1, &qvbo);
    glGenBuffers(1, &qibo);
    glBindVertexArray(qvao);
    glBindBuffer(GL_ARRAY_BUFFER, qvbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, qibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndex, quadIndex, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(12));
    glBindVertexArray(0);

    const auto skinTexture = pattern(256, 256);
    GLuint cameraTex = texture(GL_RGBA, 1280, 720, picture->pixels().data());
    GLuint modelTex = texture(GL_RGBA, 256, 256, skinTexture->pixels().data());
    GLuint quadProgram = compile(kQuadVs, kImageFs), skinProgram = compile(kSkinVs, kLitFs);
    const GLint bonesAt = glGetUniformLocation(skinProgram, "bones"), vpAt = glGetUniformLocation(skinProgram, "vp"),
                lightAt = glGetUniformLocation(skinProgram, "l");
    Target target;
    // The inverse of a camera at z = -6 that looks along +z, with z mirrored because the
    // projection looks along -z. The model's centre ends up at z = -6, six units ahead.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 6));
    // The 60 degrees are the vertical angle: at six units the view is about 6.9 units high and 3.9
    // wide, so the whole tube is in the picture.
    const glm::mat4 vp = glm::perspective(glm::radians(60.0f), 1080.0f / 1920.0f, 0.3f, 1000.0f) * view;
    int referenceFrame = 0;
    auto draw = [&] {
        ++referenceFrame;
        // Three rows for each bone, 60 vectors of the 192 that the shader's array holds. The
        // fourth row of such a matrix is (0, 0, 0, 1), so the shader does without it.
        std::vector<glm::vec4> rows(kBones * 3);
        for (int i = 0; i < kBones; ++i) {
            const float y = -2.0f + 4.0f * static_cast<float>(i) / (kBones - 1);
            const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(sway(i, referenceFrame), y, 0)) * mesh->bindposes[static_cast<std::size_t>(i)];
            // glm indexes by column first, so row k is gathered across the four columns. For a
            // bone moved sideways, row 0 comes out as (1, 0, 0, sway), with the offset in w where
            // the dot product with (p, 1) adds it.
            for (int k = 0; k < 3; ++k) rows[static_cast<std::size_t>(i * 3 + k)] = glm::vec4(m[0][k], m[1][k], m[2][k], m[3][k]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, kW, kH);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, cameraTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Writes into the storage made at the start, so a frame pays for the transfer of the
        // pixels and not for a new texture.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, picture->pixels().data());
        // With the depth test off the quad writes no depth either, so the picture can't hide the
        // model drawn after it.
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(quadProgram);
        glBindVertexArray(qvao);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        // The mirrored z in the view turns the tube's outward triangles clockwise on the screen.
        // With the default front face, the culling would remove the near side and show the inside.
        glFrontFace(GL_CW);
        glUseProgram(skinProgram);
        glUniform4fv(bonesAt, static_cast<GLsizei>(rows.size()), glm::value_ptr(rows[0]));
        glUniformMatrix4fv(vpAt, 1, GL_FALSE, glm::value_ptr(vp));
        // Close to the direction of a light pitched by 40 and turned by 20 degrees, about (0.26,
        // -0.64, 0.72).
        glUniform3f(lightAt, 0.3f, -0.6f, 0.7f);
        glBindTexture(GL_TEXTURE_2D, modelTex);
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->triangles.size()), GL_UNSIGNED_INT, nullptr);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    };
    byTurns(
        state,
        [&] {
            // Moving the bones is part of the renderer's time, as the reference also works out its
            // bone rows inside its timed frame.
            move();
            renderer.render();
            glFinish();
        },
        draw);
    // These are plain GL names without an owner, so they are deleted by hand while the renderer is
    // still alive; the Target deletes its own.
    glDeleteVertexArrays(1, &vao);
    glDeleteVertexArrays(1, &qvao);
    GLuint buffers[4] = {vbo, ibo, qvbo, qibo};
    glDeleteBuffers(4, buffers);
    glDeleteTextures(1, &cameraTex);
    glDeleteTextures(1, &modelTex);
    glDeleteProgram(quadProgram);
    glDeleteProgram(skinProgram);
}
BENCHMARK(BM_ModelFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- the capture frame ----------------------------------------------------------------

// The colouring pages' capture at the end of a frame: the whole 1080 × 1920 screen read back
// into a 24-bit RGB texture (ScreenRenderer::readPixels) and uploaded (ScreenRenderer::upload);
// the reference reads the same screen from its own framebuffer with glReadPixels, packs it into
// RGB and uploads it with glTexSubImage2D, in the same context.
void BM_CaptureFrame(benchmark::State& state) {
    UiScene scene;
    engine::ScreenRenderer renderer;
    if (!renderer.status()) {
        state.SkipWithError(renderer.status().error().text().c_str());
        return;
    }
    renderer.cameraImage(pattern(1280, 720));
    renderer.render();  // the frame the capture reads
    // One texture for the whole run, so an iteration measures reading and uploading into the same
    // object.
    auto shot = std::make_shared<engine::Texture>(kW, kH, std::vector<std::uint8_t>{}, engine::Texture::Format::RGB24);

    Target target;
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    // A flat colour will do for the reference's screen: reading, packing and uploading depend on
    // the number of pixels, not on what they show.
    glClearColor(0.3f, 0.6f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint uploaded = 0;
    glGenTextures(1, &uploaded);
    glBindTexture(GL_TEXTURE_2D, uploaded);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kW, kH, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // About 8.3 MB and 6.2 MB, allocated once so that no turn pays for them.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4), rgb(static_cast<std::size_t>(kW) * kH * 3);
    byTurns(
        state,
        [&] {
            // The upload is tried only when the reading has succeeded.
            if (!renderer.readPixels(0, 0, kW, kH, *shot) || !renderer.upload(shot)) state.SkipWithError("the capture failed");
            glFinish();
        },
        [&] {
            // glReadPixels takes its pixels from the read framebuffer, and the renderer's turn may
            // have bound another one, so it is bound again each time.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            // Drops the alpha: pixel 2 goes from bytes 8 to 10 of the RGBA buffer to bytes 6 to 8
            // of the RGB one.
            for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
            glBindTexture(GL_TEXTURE_2D, uploaded);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            // Back to GL's default, since the renderer shares this state in its next turn.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glFinish();
        });
    glDeleteTextures(1, &uploaded);
}
BENCHMARK(BM_CaptureFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// Has no reference and no ratio: it times drawing the screen and writing it as a PNG together, by
// the library's own clock.
void BM_SaveScreenAsPng(benchmark::State& state) {
    UiScene scene;
    engine::ScreenRenderer renderer;
    if (!renderer.status()) {
        state.SkipWithError(renderer.status().error().text().c_str());
        return;
    }
    renderer.render();
    // The process id keeps two runs at the same time from writing the same file; the iterations of
    // one run overwrite it.
    const std::string path = "/tmp/bench_render-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) {
        renderer.render();
        benchmark::DoNotOptimize(renderer.savePNG(path).ok());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveScreenAsPng)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints each frame's figures after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The usual table is printed first. The ratio lines are only collected here, as this is called
    // again for later benchmarks, and Finalize() prints them together below the table.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // byTurns() sets the three counters together, so a run with a ratio has the other two
            // as well. Runs without one, such as the PNG benchmark, are left out.
            if (r.error_occurred || !r.counters.count("ratio")) continue;
            lines_.push_back(r.benchmark_name() + ": renderer " + fixed(r.counters.at("renderer_ms")) + " ms, reference " +
                             fixed(r.counters.at("reference_ms")) + " ms, ratio " + fixed(r.counters.at("ratio")));
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& l : lines_) std::printf("%s\n", l.c_str());
    }

private:
    // snprintf cuts off what doesn't fit, so a huge value can't run past the buffer; 1.234 becomes
    // "1.23".
    static std::string fixed(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v);
        return text;
    }
    std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Passed to the run in place of the default console reporter, so it must outlive the call.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
