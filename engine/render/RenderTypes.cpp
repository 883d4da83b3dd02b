/*
 * Gives the type registry the names under which the drawing components' fields and accessors are
 * reached. Renderer is registered first with the material properties, and the concrete renderers
 * name it as their base and add only what is their own. Light stands apart, with plain fields
 * only.
 */
#include "engine/render/RenderTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SpriteRenderer.h"

namespace engine {

void registerRenderTypes(TypeRegistry& r) {
    // The names "material" and "materials" go through the shared accessors as well, so reading
    // them here never makes the object's own copy that Renderer::material() would make.
    r.component<Renderer>("Renderer")
        .property(
            "sharedMaterial", [](const Renderer* o) { return o->sharedMaterial(); },
            [](Renderer* o, std::shared_ptr<Material> m) { o->sharedMaterial(std::move(m)); })
        .property(
            "sharedMaterials", [](const Renderer* o) { return o->sharedMaterials(); },
            [](Renderer* o, std::vector<std::shared_ptr<Material>> m) { o->sharedMaterials(std::move(m)); })
        .property(
            "material", [](const Renderer* o) { return o->sharedMaterial(); },
            [](Renderer* o, std::shared_ptr<Material> m) { o->sharedMaterial(std::move(m)); })
        .property(
            "materials", [](const Renderer* o) { return o->sharedMaterials(); },
            [](Renderer* o, std::vector<std::shared_ptr<Material>> m) { o->sharedMaterials(std::move(m)); });
    r.component<MeshRenderer, Renderer>("MeshRenderer").field("mesh", &MeshRenderer::mesh);
    r.component<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer")
        .field("sharedMesh", &SkinnedMeshRenderer::sharedMesh)
        .field("bones", &SkinnedMeshRenderer::bones)
        .field("rootBone", &SkinnedMeshRenderer::rootBone);
    // The sprite goes through its accessors, while pixelsPerUnit is written straight into the
    // field.
    r.component<SpriteRenderer, Renderer>("SpriteRenderer")
        .property(
            "sprite", [](const SpriteRenderer* o) { return o->sprite(); },
            [](SpriteRenderer* o, std::shared_ptr<Sprite> s) { o->sprite(std::move(s)); })
        .field("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit);
    r.component<Light>("Light").field("type", &Light::type).field("color", &Light::color).field("intensity", &Light::intensity);
}

}  // namespace engine
