/*
 * Copies camera frames into one render texture and gives it to the requesters and, as the picture
 * under the UI, to the ArSystem. Requesters are called when a texture is made; frames of the same
 * size refill it in place without a call.
 */
#include "engine/ar/CameraImageRenderer.h"

#include <algorithm>

#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"
#include "engine/scene/Camera.h"

namespace engine::ar {

std::uint64_t CameraImageRenderer::requestTargetTexture(TextureCallback callback) {
    const std::uint64_t token = nextToken_++;
    requests_.emplace(token, callback);
    // With a texture already there the callback runs at once, before the caller has its token.
    if (texture_ && callback) callback(Camera::main(), *texture_);
    return token;
}

void CameraImageRenderer::withdrawRequest(std::uint64_t token) { requests_.erase(token); }

void CameraImageRenderer::show(const CameraFrame& frame) {
    // Keeps the copy below within the texture: 640 x 480 needs exactly 1228800 bytes.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4) {
        Log::Error("Camera frame {0} has no usable pixels ({1} x {2}, {3} bytes)", frame.index, frame.width, frame.height,
                   frame.rgba.size());
        return;
    }
    const bool fresh = !texture_ || texture_->width() != frame.width || texture_->height() != frame.height;
    // This destroys the previous texture, so requesters must switch to the one notify() hands
    // them.
    if (fresh) texture_ = std::make_unique<RenderTexture>(frame.width, frame.height);
    std::copy(frame.rgba.begin(), frame.rgba.end(), texture_->texture()->pixels().begin());
    if (fresh) notify();
    if (ArSystem::hasCurrent()) ArSystem::current().showPicture(texture_->texture());
}

// Requests are kept, so the next frame shown makes a new texture and calls them again.
void CameraImageRenderer::clear() {
    if (!texture_) return;
    texture_.reset();
    if (ArSystem::hasCurrent()) ArSystem::current().showPicture(nullptr);
}

void CameraImageRenderer::notify() {
    // A snapshot: a callback may withdraw or add requests.
    auto requests = requests_;
    for (auto& [token, cb] : requests) {
        // Looks in requests_ again because an earlier callback may have withdrawn this one.
        if (cb && texture_ && requests_.count(token)) cb(Camera::main(), *texture_);
    }
}

void CameraImageRenderer::onDestroy() {
    requests_.clear();
    clear();
}

}  // namespace engine::ar
