/*
 * Keeps GPU copies of textures and meshes, along with samplers and linked shader programs, making
 * each on first request and reusing it. Textures and meshes are looked up by address: a weak
 * pointer tells whether the address still belongs to the same asset, and a revision number whether
 * the contents changed since the upload. Refused meshes and failed shaders are remembered, so they
 * are not tried again on every request. Making and deleting these objects needs the GL context
 * current, in the destructor too. Copies of assets that have died stay until prune() runs, their
 * address is reused or the cache is destroyed.
 */
#include "engine/render/GpuResources.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Result.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {

namespace {

// The vertex layout of every mesh: position, normal, uv, then (skinned) bones and weights.
struct StaticVertex {
    // Eight floats, 32 bytes without padding: the normal starts at byte 12 and the uv at byte 24.
    float position[3];
    float normal[3];
    float uv[2];
};
// Begins with the fields of StaticVertex at the same offsets, so upload() describes those three
// attributes once for both layouts. Bones follow at byte 32 and weights at byte 40, 56 bytes in
// all.
struct SkinnedVertex {
    float position[3];
    float normal[3];
    float uv[2];
    std::uint16_t bones[4];
    float weights[4];
};

// Repeat leaves the switch and shares the final return, which also catches a value outside the
// enum.
GLint wrapOf(Texture::WrapMode m) {
    switch (m) {
        case Texture::WrapMode::Clamp: return GL_CLAMP_TO_EDGE;
        case Texture::WrapMode::Mirror: return GL_MIRRORED_REPEAT;
        case Texture::WrapMode::Repeat: break;
    }
    return GL_REPEAT;
}

// The length GL reports includes the closing null, and is 0 when there is no log. The buffer holds
// at least one character, and trailing nulls and newlines are trimmed, so no log comes back as an
// empty string.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

// Works as shaderLog does, through the program queries, for errors that appear only at linking.
std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

// The compiled shader, or the compiler's log.
Result<GLuint> compile(GLenum kind, const std::string& source) {
    GLuint shader = glCreateShader(kind);
    // GL copies the text in glShaderSource, so the source need only live through this call.
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Read before the shader is deleted, since its log goes with it.
        std::string log = shaderLog(shader);
        glDeleteShader(shader);
        return Error::because(std::move(log));
    }
    return shader;
}

// False for infinities and NaN alike, which upload() must keep out of its normal sums.
bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The query needs a current context; texture() checks sizes against the answer.
GpuResources::GpuResources() { glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_); }

GpuResources::~GpuResources() {
    for (auto& [key, e] : textures_) release(e);
    for (auto& [key, e] : meshes_) release(e);
    for (auto& [key, s] : samplers_) glDeleteSamplers(1, &s);
    forgetPrograms();
    if (white_) glDeleteTextures(1, &white_);
}

// Clears the id, so releasing twice does no harm and texture() sees that it has to upload again.
void GpuResources::release(TextureEntry& e) {
    if (e.id) glDeleteTextures(1, &e.id);
    e.id = 0;
}

// Resets the whole record, bounds and submeshes included, so nothing describes buffers that are
// gone.
void GpuResources::release(MeshEntry& e) {
    if (e.gpu.vertexArray) glDeleteVertexArrays(1, &e.gpu.vertexArray);
    if (e.gpu.vertexBuffer) glDeleteBuffers(1, &e.gpu.vertexBuffer);
    if (e.gpu.indexBuffer) glDeleteBuffers(1, &e.gpu.indexBuffer);
    e.gpu = {};
}

// One opaque white texel, made on first use. Being 1 x 1, its single level is a full mipmap chain,
// so it works with trilinear samplers too.
unsigned GpuResources::white() {
    if (!white_) {
        const std::uint8_t px[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }
    return white_;
}

// Returns the GL texture for the asset, uploading it when it is new or changed, or 0 when it
// cannot be drawn. No filter is set on the texture, so it is meant to be drawn with a sampler
// object. The trilinear sampler needs mipmaps requested here, since a texture without its levels
// is incomplete and samples as black. An upload or mipmap build changes the 2D binding of the
// active texture unit.
unsigned GpuResources::texture(const std::shared_ptr<Texture>& texture, bool mipmaps) {
    const Texture* t = texture.get();
    // The pixel buffer must match the dimensions exactly: GL reads as many bytes as the size
    // implies and would run past a shorter one. A 4 x 2 RGB24 texture needs 24 bytes.
    if (!t || t->width() <= 0 || t->height() <= 0 ||
        t->pixels().size() != static_cast<std::size_t>(t->width()) * static_cast<std::size_t>(t->height()) *
                                  static_cast<std::size_t>(t->bytesPerPixel())) {
        return 0;
    }
    const bool rgb = t->format() == Texture::Format::RGB24;
    TextureEntry& e = textures_[t];
    if (e.asset.lock() != texture) {  // new, or another texture at a freed one's address
        release(e);
        e = {};
        e.asset = texture;
        e.revision = t->revision() + 1;  // differs: uploads below
    }
    if (e.revision != t->revision() || !e.id) {
        e.revision = t->revision();
        if (t->width() > maxTextureSize_ || t->height() > maxTextureSize_) {
            // A refused texture has no id, so every later request comes through here again; the
            // flag keeps the message to one.
            if (!e.refused) {
                Log::Error("renderer: texture \"{0}\" of {1} x {2} pixels is larger than the {3} pixels a side this device draws",
                           t->name(), t->width(), t->height(), maxTextureSize_);
            }
            e.refused = true;
            release(e);
            return 0;
        }
        e.refused = false;
        if (!e.id) glGenTextures(1, &e.id);
        glBindTexture(GL_TEXTURE_2D, e.id);
        // RGB rows are 3 bytes a pixel: not always a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, rgb ? 1 : 4);
        const GLenum format = rgb ? GL_RGB : GL_RGBA;
        if (e.width == t->width() && e.height == t->height() && e.rgb == rgb && !e.mipmaps) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width(), t->height(), format, GL_UNSIGNED_BYTE, t->pixels().data());
        } else {
            if (e.mipmaps || (e.width > 0 && e.rgb != rgb)) {  // made anew: without mipmap levels, or in its new format
                glDeleteTextures(1, &e.id);
                glGenTextures(1, &e.id);
                glBindTexture(GL_TEXTURE_2D, e.id);
            }
            glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, t->width(), t->height(), 0, format, GL_UNSIGNED_BYTE,
                         t->pixels().data());
        }
        // Back to GL's default, so the tighter alignment for RGB rows does not affect other
        // uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        e.width = t->width();
        e.height = t->height();
        e.rgb = rgb;
        e.mipmaps = false;
    }
    // Levels are built once per upload and then kept, even if a later request does not ask for
    // them. Textures that are never drawn trilinearly never pay for them.
    if (mipmaps && !e.mipmaps) {
        glBindTexture(GL_TEXTURE_2D, e.id);
        glGenerateMipmap(GL_TEXTURE_2D);
        e.mipmaps = true;
    }
    return e.id;
}

// Uploads on every call, with no cache entry or revision check, for contents that change all the
// time. The caller owns the GL texture in slot and keeps width and height between calls. Pixels
// must be 4 bytes each. Start with slot 0 and a size of 0 x 0, so that the first call allocates
// storage; later calls of the same size overwrite it in place.
void GpuResources::stream(const Texture& texture, unsigned& slot, int& width, int& height) {
    if (!slot) glGenTextures(1, &slot);
    glBindTexture(GL_TEXTURE_2D, slot);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (width == texture.width() && height == texture.height()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels().data());
    } else {
        width = texture.width();
        height = texture.height();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels().data());
    }
}

unsigned GpuResources::sampler(Texture::WrapMode u, Texture::WrapMode v, Texture::FilterMode filter) {
    // Packs the three modes into one number: values 1, 2 and 1 give 16 + 8 + 1 = 25. Keys stay
    // distinct as long as the v and filter values are below 4, so a larger enum needs wider steps.
    const int key = static_cast<int>(u) * 16 + static_cast<int>(v) * 4 + static_cast<int>(filter);
    unsigned& s = samplers_[key];
    // A new map entry starts at 0, which GL never hands out as a sampler name, so 0 means not made
    // yet.
    if (!s) {
        glGenSamplers(1, &s);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrapOf(u));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrapOf(v));
        // Only trilinear filtering reads mipmaps: they cost a software rasterizer dearly.
        const bool point = filter == Texture::FilterMode::Point;
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                            point                                      ? GL_NEAREST
                            : filter == Texture::FilterMode::Bilinear ? GL_LINEAR
                                                                       : GL_LINEAR_MIPMAP_LINEAR);
    }
    return s;
}

// Clamped, so linear filtering at an edge does not blend in the opposite side, and without
// mipmaps, so it works on any uploaded texture.
unsigned GpuResources::uiSampler() {
    // The keys in sampler() are not negative, so -1 cannot collide with them.
    unsigned& s = samplers_[-1];
    if (!s) {
        glGenSamplers(1, &s);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    return s;
}

// Returns the uploaded mesh, or null when there is none or it was refused. The pointer leads into
// the cache entry: a later call rewrites it when the mesh changes, and prune() removes it once the
// mesh is gone, so it should not be kept across those.
const GpuResources::GpuMesh* GpuResources::mesh(const std::shared_ptr<Mesh>& mesh) {
    const Mesh* m = mesh.get();
    if (!m) return nullptr;
    MeshEntry& e = meshes_[m];
    // The weak pointer catches a new mesh allocated at the address of a freed one, whose revision
    // could happen to be equal.
    if (e.asset.lock() != mesh) {
        release(e);
        e = {};
        e.asset = mesh;
        // Any value other than the current revision would do; it forces the upload below.
        e.revision = m->revision() + 1;
    }
    if (e.revision != m->revision()) {
        // Recorded before the attempt, so a refused mesh is checked and logged once per revision,
        // and tried again after it is edited.
        e.revision = m->revision();
        e.refused = !upload(e, *m);
        if (e.refused) release(e);
    }
    return e.refused ? nullptr : &e.gpu;
}

// Checks everything before touching GL, so the loops and draw calls that follow can index without
// tests. False means the mesh was refused, with the reason logged; mesh() then releases whatever
// an earlier revision had uploaded.
bool GpuResources::upload(MeshEntry& e, const Mesh& m) {
    auto refuse = [&](const std::string& why) {
        Log::Error("renderer: mesh \"{0}\" cannot be drawn: {1}", m.name(), why);
        return false;
    };
    const std::size_t n = m.vertices.size();
    if (n == 0 || m.triangles.empty()) return refuse("it has no triangles");
    if (n > Mesh::kMaxVertices) return refuse("it has more vertices than a mesh may");
    if (m.triangles.size() % 3 != 0) return refuse("its indices do not make whole triangles");
    if (!m.uvs.empty() && m.uvs.size() != n) return refuse("it has not one texture coordinate a vertex");
    if (!m.normals.empty() && m.normals.size() != n) return refuse("it has not one normal a vertex");
    const bool skinned = m.skinned();
    if (skinned && (m.boneIndices.size() != n || m.boneWeights.size() != n)) return refuse("it has not one bone weight a vertex");
    for (std::int32_t i : m.triangles) {
        // The sign is tested first: cast to an unsigned type, -1 would become a huge number.
        if (i < 0 || static_cast<std::size_t>(i) >= n) return refuse("a triangle names a vertex it does not have");
    }
    for (const auto& s : m.submeshes) {
        // Written as a subtraction, guarded by the test before it, so that first plus count cannot
        // overflow. With 12 indices, a submesh from 6 with 9 indices fails because 9 > 6; an empty
        // one at 12 passes.
        if (s.firstIndex > m.triangles.size() || s.indexCount > m.triangles.size() - s.firstIndex || s.indexCount % 3 != 0) {
            return refuse("a submesh reaches beyond its triangles");
        }
    }
    if (skinned && m.bindposes.size() > static_cast<std::size_t>(SkinnedMeshRenderer::kMaxBones)) {
        return refuse(fmt::format("it has {} bones; at most {} are skinned", m.bindposes.size(), SkinnedMeshRenderer::kMaxBones));
    }
    if (skinned) {
        for (const auto& b : m.boneIndices) {
            for (int k = 0; k < 4; ++k) {
                // All four slots must name a real bone, even those whose weight is 0.
                if (b[k] >= m.bindposes.size()) return refuse("a vertex names a bone without a bind pose");
            }
        }
    }
    // Without normals: each vertex takes the average of its triangles' faces.
    std::vector<glm::vec3> normals = m.normals;
    if (normals.empty()) {
        normals.assign(n, glm::vec3(0.0f));
        for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
            const auto a = static_cast<std::size_t>(m.triangles[t]), b = static_cast<std::size_t>(m.triangles[t + 1]),
                       c = static_cast<std::size_t>(m.triangles[t + 2]);
            // The cross product is as long as twice the triangle's area, so larger faces weigh
            // more. The sums are not normalised here, and a vertex outside every triangle keeps a
            // zero normal.
            const glm::vec3 face = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
            // One overflowing or NaN face would otherwise spoil the normal of every vertex it
            // shares.
            if (finite(face)) {
                normals[a] += face;
                normals[b] += face;
                normals[c] += face;
            }
        }
    }

    // Names from an earlier revision are reused, so a changed mesh refills its own buffers.
    if (!e.gpu.vertexArray) glGenVertexArrays(1, &e.gpu.vertexArray);
    if (!e.gpu.vertexBuffer) glGenBuffers(1, &e.gpu.vertexBuffer);
    if (!e.gpu.indexBuffer) glGenBuffers(1, &e.gpu.indexBuffer);
    // Bound before the attribute and index setup below, which is recorded in whichever vertex
    // array is bound.
    glBindVertexArray(e.gpu.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, e.gpu.vertexBuffer);
    // Fills the part both layouts share. The copies count on glm::vec3 being three packed floats;
    // missing texture coordinates become 0, 0.
    auto fill = [&](auto& v, std::size_t i) {
        std::memcpy(v.position, &m.vertices[i], sizeof v.position);
        std::memcpy(v.normal, &normals[i], sizeof v.normal);
        const glm::vec2 uv = m.uvs.empty() ? glm::vec2(0.0f) : m.uvs[i];
        v.uv[0] = uv.x;
        v.uv[1] = uv.y;
    };
    GLsizei stride = 0;
    if (skinned) {
        std::vector<SkinnedVertex> data(n);
        for (std::size_t i = 0; i < n; ++i) {
            fill(data[i], i);
            for (int k = 0; k < 4; ++k) {
                data[i].bones[k] = m.boneIndices[i][k];
                data[i].weights[k] = m.boneWeights[i][k];
            }
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(SkinnedVertex)), data.data(), GL_STATIC_DRAW);
        stride = sizeof(SkinnedVertex);
    } else {
        std::vector<StaticVertex> data(n);
        for (std::size_t i = 0; i < n; ++i) fill(data[i], i);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(StaticVertex)), data.data(), GL_STATIC_DRAW);
        stride = sizeof(StaticVertex);
    }
    glEnableVertexAttribArray(0);
    // Attribute numbers 0 to 4 are fixed here, so vertex shaders have to declare their inputs at
    // the same locations. The pointer call also ties the attribute to the vertex buffer bound now.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(StaticVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(StaticVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(StaticVertex, uv)));
    if (skinned) {
        glEnableVertexAttribArray(3);
        // The integer variant hands bone numbers to the shader as integers; glVertexAttribPointer
        // would convert them to floats.
        glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, stride, reinterpret_cast<const void*>(offsetof(SkinnedVertex, bones)));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(SkinnedVertex, weights)));
    } else {
        // The vertex array may come from a revision that was skinned, whose bone attributes would
        // still be on and read with the old stride.
        glDisableVertexAttribArray(3);
        glDisableVertexAttribArray(4);
    }
    // The index buffer binding belongs to the vertex array, so it has to be made before that is
    // unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.gpu.indexBuffer);
    // Indices are 32 bits wide and were checked to be non-negative, so they can be drawn as
    // GL_UNSIGNED_INT.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.triangles.size() * sizeof(std::int32_t)), m.triangles.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);

    e.gpu.skinned = skinned;
    e.gpu.bounds = m.bounds();
    // Emptied first, since the record may still list the submeshes of the previous revision.
    e.gpu.submeshes.clear();
    for (int i = 0; i < m.submeshCount(); ++i) e.gpu.submeshes.push_back(m.submesh(i));
    return true;
}

// Looks each name up in GL once. A name the program does not use is cached too, as -1, which the
// glUniform calls silently ignore.
int GpuResources::Program::uniform(const std::string& name) {
    if (auto it = uniforms.find(name); it != uniforms.end()) return it->second;
    const int location = glGetUniformLocation(id, name.c_str());
    uniforms.emplace(name, location);
    return location;
}

GpuResources::Program* GpuResources::program(const std::string& key, const std::string& vertexSource,
                                             const std::string& fragmentSource) {
    // The key alone identifies a program: a second call with the same key and other sources gets
    // the first one back. Changed sources need a new key, or forgetPrograms() first.
    if (auto it = programs_.find(key); it != programs_.end()) return &it->second;
    if (failedPrograms_.count(key)) return nullptr;
    auto fail = [&](const std::string& what, const std::string& why) -> Program* {
        Log::Error("renderer: shader \"{0}\" {1}: {2}", key, what, why);
        // Marks the key so that later calls return null without compiling or logging again.
        failedPrograms_[key] = true;
        return nullptr;
    };
    auto vertex = compile(GL_VERTEX_SHADER, vertexSource);
    if (!vertex) return fail("does not compile (vertex stage)", vertex.error().why);
    auto fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragment) {
        // The vertex shader compiled but no program holds it yet, so it is deleted here.
        glDeleteShader(*vertex);
        return fail("does not compile (fragment stage)", fragment.error().why);
    }
    const GLuint vs = *vertex, fs = *fragment;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it: GL frees it together with the program, so nothing
    // else has to track it.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::string log = programLog(program);
        glDeleteProgram(program);
        return fail("does not link", log);
    }
    // The entry is created only after a successful link, so findProgram() never returns a program
    // that cannot be used.
    Program& p = programs_[key];
    p.id = program;
    return &p;
}

// Looks only at what is already built: null means either not requested yet or failed.
GpuResources::Program* GpuResources::findProgram(const std::string& key) {
    auto it = programs_.find(key);
    return it == programs_.end() ? nullptr : &it->second;
}

// Failures are forgotten as well, so every shader gets a fresh attempt. Program pointers handed
// out earlier are dead after this call, along with their cached uniform locations.
void GpuResources::forgetPrograms() {
    for (auto& [key, p] : programs_) glDeleteProgram(p.id);
    programs_.clear();
    failedPrograms_.clear();
}

// Frees the GL objects of assets nobody holds any more. The GL names are released before the entry
// is erased, because the entry is the only record of them, and erase() supplies the next position
// since the old iterator is no longer valid.
void GpuResources::prune() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.asset.expired()) {
            release(it->second);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.asset.expired()) {
            release(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
