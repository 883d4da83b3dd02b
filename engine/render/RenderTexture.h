#pragma once
// A texture the screen renderer draws into: a fixed-size RGBA texture that captures of the
// composed screen are copied into (scaled bilinearly to its size).
#include <memory>
#include <string>

#include "engine/assets/Texture.h"

namespace engine {

class ScreenRenderer;

class RenderTexture {
public:
    // Throws std::invalid_argument for a size that is not positive or too large for a texture.
    RenderTexture(int width, int height);

    int width() const { return texture_->width(); }
    int height() const { return texture_->height(); }
    const std::shared_ptr<Texture>& texture() const { return texture_; }

    // Copies the renderer's last frame in; false with `error` set when it has none.
    bool captureScreen(const ScreenRenderer& renderer, std::string* error = nullptr);

private:
    std::shared_ptr<Texture> texture_;
};

}  // namespace engine
