#pragma once
// What a scene object draws in the 3D pass: the base of mesh renderers and skinned mesh
// renderers. It holds the materials, one for each submesh of its mesh (a submesh without one
// draws with the last; none at all: plain white, lit).
//
// sharedMaterial is the material as given, shared with everything else that uses it.
// material() is this object's own copy, made from the shared one on first use and named
// "<name> (Instance)", so changing it changes this object only; setting material(m) makes m
// this object's own material as it is (no copy).
#include <memory>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Mesh.h"
#include "engine/core/Component.h"

namespace engine {

class Renderer : public Component {
public:
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void sharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_.front(); }
    // Replaces the first material (or adds it), shared.
    void sharedMaterial(std::shared_ptr<Material> material);

    // This object's own first material (nullptr when it has none).
    std::shared_ptr<Material> material();
    void material(std::shared_ptr<Material> material);
    // This object's own copies of every material.
    std::vector<std::shared_ptr<Material>> materials();

    // The mesh the 3D pass draws (nullptr: nothing).
    virtual std::shared_ptr<Mesh> drawnMesh() const = 0;
    // A world-space box around what it draws (all zero without a mesh).
    virtual Bounds bounds() const = 0;
    // The main texture a material draws this renderer's mesh with: the material's own, unless
    // the renderer brings its picture (a sprite).
    virtual std::shared_ptr<Texture> drawnTexture(const Material& material) const { return material.mainTexture; }

protected:
    // A box around `local` transformed by `matrix`.
    static Bounds transformBounds(const Bounds& local, const glm::mat4& matrix);

private:
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> own_;  // the material at that index is this object's copy
};

}  // namespace engine
