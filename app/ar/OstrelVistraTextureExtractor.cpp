/*
 * Copies the camera picture into a texture of its own, keeps the newest copy in freezedTexture and
 * hands it out, directly or as a material's main texture; that kept copy is also the answer when
 * no new picture can be had.
 */
#include "app/ar/OstrelVistraTextureExtractor.h"

#include "engine/ar/ArSession.h"
#include "engine/ar/ArSystem.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::App {

std::shared_ptr<engine::Texture> OstrelVistraTextureExtractor::GetARTexture(int) {
    engine::ar::ArSession* session = engine::ar::ArSystem::hasCurrent() ? engine::ar::ArSystem::current().session() : nullptr;
    engine::ar::CameraImageRenderer* renderer = session ? session->cameraImageRenderer() : nullptr;
    if (!renderer) {
        engine::Log::Error("GetARTexture: there is no AR session with a camera image renderer; the last still stays");
        return freezedTexture;
    }
    // Stays nullptr unless the renderer runs the callback before withdrawRequest, and then the
    // earlier still is returned.
    engine::RenderTexture* recorded = nullptr;
    const auto token = renderer->requestTargetTexture([&recorded](engine::Camera*, engine::RenderTexture& texture) {
        recorded = &texture;
    });
    // The callback writes into this call's frame: the request ends with the call.
    renderer->withdrawRequest(token);
    if (!recorded) return freezedTexture;
    const auto& source = recorded->texture();
    // A new texture object is made each time, so whoever holds an earlier still keeps that one.
    freezedTexture = std::make_shared<engine::Texture>(source->width(), source->height(), source->pixels());
    return freezedTexture;
}

void OstrelVistraTextureExtractor::RefreshARTexture(int trackerid, engine::Material& material) {
    // Passes on whatever GetARTexture returns, so the main texture is set to nullptr while no
    // still exists.
    material.mainTexture = GetARTexture(trackerid);
}

}  // namespace Com::Ostrel::App
