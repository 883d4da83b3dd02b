#pragma once
// A 3D model read from a glTF 2.0 file (.gltf, or binary .glb). The model is an object
// template: instantiating it makes a root object named after the asset, and below it the
// nodes of the file's scene (its default scene, else the first; without scenes every node
// that has no parent) with their names, poses and children as the file gives them, so content
// finds parts by name. A node with a mesh gets a MeshRenderer, or a SkinnedMeshRenderer whose
// bones are the instance's own joint objects when the node has a skin.
//
// What is read: meshes (triangles, strips and fans; positions, normals, the texture
// coordinates the material's base colour texture names, joints and weights), materials (base
// colour factor and texture, alpha mode and cutoff, double-sided, the unlit extension), textures
// (PNG or JPEG, with their sampler's wrap and filter modes), skins (joints, inverse bind
// matrices; at most 64 joints) and animations (translation, rotation and scale; linear, step
// and cubic spline) as AnimationClips, each named after its animation, whose channel targets
// are node paths from the model's root object; a model with animations has an Animator on its
// root object holding them (no controller: a template that includes the model may give one, by
// an override on that Animator). Points, lines, morph targets, cameras and
// lights of the file are left out; sparse accessors and quantized attributes are read.
//
// glTF is right-handed and the engine's world is seen left-handed (see Camera): the model is
// mirrored across X on reading, so it looks as its author made it. Positions and normals
// become (-x, y, z), rotations (x, -y, -z, w), matrices S·M·S (S the mirror), triangles turn
// round so their fronts stay fronts, and texture coordinates flip to the engine's (v up).
// Animation values are converted the same way.
//
// A malformed file is refused whole with one error naming the file and the problem: a damaged
// container, JSON that is too large or deep, an unsupported version or required extension,
// an index that names nothing (accessors, buffer views, buffers, nodes, meshes, materials,
// textures, images, samplers, skins), data read beyond its buffer view or buffer (a missing or
// short buffer), wrong accessor types, a node with two parents or nodes in a loop, nesting
// deeper than kMaxDepth, values that are not finite numbers, key times that do not increase,
// an image that does not decode, a skin with too many joints, a model past its budget
// (Budget). Nothing is read outside the bytes given: a .gltf's external files come only
// through the reader given to read(), by a safe relative path.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Mesh.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Texture.h"
#include "engine/core/Result.h"

namespace engine {

class ModelAsset : public ObjectTemplate {
public:
    static constexpr std::string_view kKind = "model";
    std::string_view kind() const override { return kKind; }

    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;
    static constexpr int kMaxJoints = 64;
    static constexpr int kMaxDepth = 256;

    // What one model may hold in all, counted as it is read: the vertices and the triangle
    // corners of every mesh it makes (a mesh drawn with two skins is made twice), the pixels of
    // every image it decodes, the key times and values of its animations, and the values of
    // the accessors it reads (each accessor read once, however many meshes share it). Every
    // part is also bounded on its own (a mesh by Mesh::kMaxVertices, an image by the texture
    // limits); the budget bounds their sum, so that a small file cannot make a large model by
    // naming the same data again and again. A file past any figure is refused, naming it.
    struct Budget {
        std::uint64_t vertices;
        std::uint64_t corners;  // three a triangle
        std::uint64_t pixels;
        std::uint64_t keys;
        std::uint64_t values;
    };
    // As much in all as one mesh, one image may hold on its own.
    static constexpr Budget kBudget{Mesh::kMaxVertices, 3 * Mesh::kMaxVertices,
                                    static_cast<std::uint64_t>(Texture::kMaxPixels), std::uint64_t{1} << 24,
                                    std::uint64_t{1} << 26};

    // The pixels one model's images may decode to in all, each image source (a file or a
    // buffer view, however many image entries name it) decoded and counted once: a setting,
    // kBudget.pixels until changed (the engine takes the deployment setting "modelMaxPixels").
    // A model past it is refused naming the figure.
    static std::uint64_t pixelBudget();
    static void pixelBudget(std::uint64_t pixels);

    // Reads a file a .gltf refers to (a buffer or an image) by its relative path, already
    // checked to stay inside the model's folder; nullopt when there is none.
    using FileReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path)>;

    // The model in `bytes` (a .glb, or a .gltf's text); `file` names it in errors. Without a
    // reader, a .gltf must carry its data inline (data: URIs).
    static Result<std::shared_ptr<ModelAsset>> read(std::span<const std::uint8_t> bytes, std::string name,
                                                    const std::string& file, const FileReader& related = {});
    // The model in a file, its external files read from the file's folder.
    static Result<std::shared_ptr<ModelAsset>> readFile(const std::filesystem::path& file);
    // Whether bytes or a file extension look like a glTF model (".glb", ".gltf").
    static bool isModel(std::span<const std::uint8_t> bytes, std::string_view format);

    // What the file holds, counted as it is written (a mesh used twice counts once).
    struct Summary {
        int meshes = 0;
        std::size_t vertices = 0;
        std::size_t triangles = 0;
        int skins = 0;
    };
    const Summary& summary() const { return summary_; }

    const std::vector<std::shared_ptr<Mesh>>& meshes() const { return meshes_; }
    const std::vector<std::shared_ptr<Material>>& materials() const { return materials_; }
    const std::vector<std::shared_ptr<Texture>>& textures() const { return textures_; }
    const std::vector<std::shared_ptr<AnimationClip>>& clips() const { return clips_; }
    // The first clip of that name, or nullptr.
    std::shared_ptr<AnimationClip> findClip(std::string_view clipName) const;
    // A box around every mesh in its rest pose, in the root object's space.
    const Bounds& bounds() const { return bounds_; }

private:
    friend class ModelReader;
    Summary summary_;
    std::vector<std::shared_ptr<Mesh>> meshes_;
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<std::shared_ptr<Texture>> textures_;
    std::vector<std::shared_ptr<AnimationClip>> clips_;
    Bounds bounds_;
};

}  // namespace engine
