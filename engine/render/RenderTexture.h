#pragma once
// A texture the screen renderer's captures go into: a fixed-size RGBA texture that captures of
// the drawn screen are copied into (scaled bilinearly to its size).
#include <memory>

#include "engine/assets/Texture.h"
#include "engine/core/Result.h"

namespace engine {

class ScreenRenderer;

class RenderTexture {
public:
    // Throws std::invalid_argument for a size that is not positive or too large for a texture.
    RenderTexture(int width, int height);

    int width() const { return texture_->width(); }
    int height() const { return texture_->height(); }
    const std::shared_ptr<Texture>& texture() const { return texture_; }

    // Copies the renderer's last frame in; fails when it has none.
    Status captureScreen(const ScreenRenderer& renderer);

private:
    std::shared_ptr<Texture> texture_;
};

}  // namespace engine
