#pragma once
// The camera image renderer: on the camera device's object, it keeps the camera picture in a
// render texture of the frame's size, hands that texture to whoever asks for it, and makes it
// the AR service's picture (ArSystem::picture), which the engine's screen renderer draws under
// the 3D pass and the UI. The session decides which frame it shows (ArSession.h).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/ar/TrackingBackend.h"
#include "engine/core/Component.h"
#include "engine/render/RenderTexture.h"

namespace engine {
class Camera;
}

namespace engine::ar {

class CameraImageRenderer : public Component {
public:
    // Receives the camera that renders the picture (the main camera, or nullptr) and the
    // render texture holding it.
    using TextureCallback = std::function<void(Camera* renderingCamera, RenderTexture& texture)>;

    // Asks for the render texture: the callback runs at once when there is one, and again
    // each time it is made anew (the frame size changed), until the request is withdrawn.
    std::uint64_t requestTargetTexture(TextureCallback callback);
    void withdrawRequest(std::uint64_t token);

    // The texture of the picture, or nullptr before the first frame and after clear().
    RenderTexture* targetTexture() const { return texture_.get(); }

    // The session's AR update: a new frame to show, or no picture (the camera closed).
    void show(const CameraFrame& frame);
    void clear();

protected:
    void onDestroy() override;

private:
    void notify();
    std::unique_ptr<RenderTexture> texture_;
    std::map<std::uint64_t, TextureCallback> requests_;
    std::uint64_t nextToken_ = 1;
};

}  // namespace engine::ar
