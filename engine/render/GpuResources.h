#pragma once
// What one renderer keeps in its OpenGL ES context: textures and meshes uploaded from their
// assets (again when an asset's revision changes, dropped once the asset is gone), samplers,
// and compiled shader programs. Used by the renderer's passes only; every call needs the
// renderer's context current. Main thread only.
#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Mesh.h"
#include "engine/assets/Texture.h"

namespace engine {

class GpuResources {
public:
    GpuResources();
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // The texture object of an asset (RGBA or RGB), uploaded when new or changed; with `mipmaps` its mipmap
    // levels are made too (once per upload). 0 for a texture without pixels or too large for
    // the context (logged once).
    unsigned texture(const std::shared_ptr<Texture>& texture, bool mipmaps = false);
    // A 1 × 1 white texture: what untextured things sample.
    unsigned white();
    // Uploads pixels that change every frame (the camera picture) into `slot`, made on first use.
    void stream(const Texture& texture, unsigned& slot, int& width, int& height);

    // A sampler for a texture's wrap and filter modes, and the UI's (clamped, bilinear, no mipmaps).
    unsigned sampler(Texture::WrapMode u, Texture::WrapMode v, Texture::FilterMode filter);
    unsigned uiSampler();

    struct GpuMesh {
        unsigned vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        bool skinned = false;
        std::vector<Mesh::Submesh> submeshes;
        Bounds bounds;
    };
    // The uploaded mesh; nullptr for a mesh that cannot be drawn (no vertices or triangles,
    // per-vertex lists of the wrong length, indices out of range: logged once a revision).
    const GpuMesh* mesh(const std::shared_ptr<Mesh>& mesh);

    struct Program {
        unsigned id = 0;
        std::unordered_map<std::string, int> uniforms;  // looked up on first use
        int uniform(const std::string& name);
    };
    // A linked program for `key`, built from the two sources on first use; nullptr when it
    // does not compile or link (logged once with the compiler's words).
    Program* program(const std::string& key, const std::string& vertexSource, const std::string& fragmentSource);
    // The program built for `key` before, or nullptr (also for one that failed).
    Program* findProgram(const std::string& key);
    void forgetPrograms();

    // Drops what belongs to assets that no longer exist.
    void prune();

    int maxTextureSize() const { return maxTextureSize_; }

private:
    struct TextureEntry {
        std::weak_ptr<Texture> asset;
        unsigned id = 0;
        std::uint64_t revision = 0;
        int width = 0, height = 0;
        bool rgb = false;  // uploaded as RGB (else RGBA)
        bool mipmaps = false;
        bool refused = false;
    };
    struct MeshEntry {
        std::weak_ptr<Mesh> asset;
        std::uint64_t revision = 0;
        GpuMesh gpu;
        bool refused = false;
    };
    void release(TextureEntry& e);
    void release(MeshEntry& e);
    bool upload(MeshEntry& e, const Mesh& mesh);

    std::unordered_map<const Texture*, TextureEntry> textures_;
    std::unordered_map<const Mesh*, MeshEntry> meshes_;
    std::unordered_map<int, unsigned> samplers_;
    std::unordered_map<std::string, Program> programs_;
    std::unordered_map<std::string, bool> failedPrograms_;
    unsigned white_ = 0;
    int maxTextureSize_ = 2048;
};

}  // namespace engine
