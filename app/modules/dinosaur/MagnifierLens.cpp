/*
 * Keeps a second camera aligned with the main one and tells the bones picture's material which
 * circle to reveal. Each refresh copies the main camera's pose and projection, projects the lens
 * centre from the eye onto the picture's plane, and writes the result twice, as a world position
 * with radius and as a texture coordinate with zoom and edge. It needs the lens's final position
 * of the frame, so a MagnifierController on the same object triggers it.
 */
#include "app/modules/dinosaur/MagnifierLens.h"

#include <glm/geometric.hpp>

#include <cmath>

#include "app/modules/dinosaur/DisplayDinosaur.h"
#include "app/modules/dinosaur/MagnifierController.h"
#include "engine/scene/LayerMask.h"

namespace Com::Ostrel::App {

void MagnifierLens::onCreate() {
    if (engine::SceneObject* holder = requireObject(kLensCamera)) {
        lensCamera_ = holder->getComponent<engine::Camera>();
        if (!lensCamera_) lensCamera_ = holder->addComponent<engine::Camera>();
        const int layer = engine::LayerMask::NameToLayer(DisplayDinosaur::kBonesLayer);
        // A layer index becomes a single mask bit, for example 3 gives 8; an unknown layer gives
        // 0, so the camera draws nothing.
        lensCamera_->cullingMask = layer >= 0 ? 1 << layer : 0;
    }
}

void MagnifierLens::onFrame() {
    // The magnifier refreshes after it has moved; a lens on its own keeps up here.
    if (!sceneObject().getComponent<MagnifierController>()) Refresh();
}

void MagnifierLens::Refresh() {
    engine::Camera* main = engine::Camera::main();
    if (!main) return;
    const glm::vec3 eye = main->transform().position();
    if (lensCamera_) {
        lensCamera_->transform().position(eye);
        lensCamera_->transform().rotation(main->transform().rotation());
        lensCamera_->fieldOfView = main->fieldOfView;
        lensCamera_->nearClipPlane = main->nearClipPlane;
        lensCamera_->farClipPlane = main->farClipPlane;
        lensCamera_->depth = main->depth + 1;
    }
    engine::SpriteRenderer* picture = bones.get();
    if (!picture) return;
    const auto mesh = picture->drawnMesh();
    auto material = picture->material();
    // The texture mapping below reads corners 0 and 2, so a mesh without four vertices and four
    // uvs is left alone.
    if (!mesh || mesh->vertices.size() < 4 || mesh->uvs.size() < 4 || !material) return;
    if (material->shader != kRevealShader) {
        material->shader = kRevealShader;
        material->doubleSided = true;
    }
    // Where the line from the eye through the lens centre meets the picture's plane.
    const engine::Transform& plane = picture->transform();
    const glm::vec3 lens = transform().position();
    const glm::vec3 normal = plane.forward();
    const glm::vec3 toLens = lens - eye;
    const float along = glm::dot(toLens, normal);
    glm::vec3 centre = lens;
    float seen = 1.0f;  // how much larger the lens looks on the picture than where it is
    // Near zero the line of sight runs parallel to the picture and the division would blow up;
    // then, as when the plane lies behind the eye, the lens's own position and size are used.
    if (std::abs(along) > 1e-6f) {
        const float t = glm::dot(plane.position() - eye, normal) / along;
        if (t > 0.0f && std::isfinite(t)) {
            centre = eye + toLens * t;
            // With the lens 1 unit and the picture 2 units from the eye along the normal, t is 2,
            // so a radius of 0.12 covers 0.24 on the picture.
            seen = t;
        }
    }
    const float scale = glm::length(glm::vec3(transform().localToWorldMatrix()[0]));
    material->vectors.insert_or_assign("_Reveal", glm::vec4(centre, radius * scale * seen));
    // The centre in the picture's texture coordinates, from its quad's corners.
    const glm::vec3 local = plane.inverseTransformPoint(centre);
    const glm::vec3& a = mesh->vertices[0];
    const glm::vec3& c = mesh->vertices[2];
    const glm::vec2& ua = mesh->uvs[0];
    const glm::vec2& uc = mesh->uvs[2];
    // Linear mapping between opposite corners: for x from -1 to 1 and u from 0 to 1, a local x of
    // 0.5 gives 1.5 / 2 = 0.75. A quad of no width keeps the corner's u.
    const float u = c.x != a.x ? ua.x + (local.x - a.x) / (c.x - a.x) * (uc.x - ua.x) : ua.x;
    const float v = c.y != a.y ? ua.y + (local.y - a.y) / (c.y - a.y) * (uc.y - ua.y) : ua.y;
    material->vectors.insert_or_assign("_RevealUv", glm::vec4(u, v, zoom, edge));
}

}  // namespace Com::Ostrel::App
