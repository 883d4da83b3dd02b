/*
 * Creates its texture once, at a size that then stays the same, and has the screen renderer write
 * each capture into that same texture.
 */
#include "engine/render/RenderTexture.h"

#include <stdexcept>

#include "engine/render/ScreenRenderer.h"

namespace engine {

RenderTexture::RenderTexture(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a render texture needs a positive size");
    texture_ = std::make_shared<Texture>(width, height);
    texture_->name("render texture");
}

Status RenderTexture::captureScreen(const ScreenRenderer& renderer) { return renderer.captureScreen(*texture_); }

}  // namespace engine
