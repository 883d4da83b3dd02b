#pragma once
// Takes stills of the camera image: a copy of the camera image renderer's texture, kept as
// freezedTexture.
#include <memory>

#include "engine/core/Component.h"

namespace engine {
class Material;
class Texture;
}  // namespace engine

namespace Com::Ostrel::App {

class OstrelVistraTextureExtractor : public engine::Component {
public:
    std::shared_ptr<engine::Texture> freezedTexture;

    // A new still of the current camera image; before the renderer has a picture (or without a
    // session, logged as an error) the previous still, possibly nullptr. `trackerid` is not used.
    std::shared_ptr<engine::Texture> GetARTexture(int trackerid);
    void RefreshARTexture(int trackerid, engine::Material& material);
};

}  // namespace Com::Ostrel::App
