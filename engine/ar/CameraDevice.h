#pragma once
// The AR session's camera device: the frame source the session reads in every AR update while
// it is open. It opens the back or the front camera (cameraType); what a camera shows is the
// camera input of that facing (ArSystem::cameraInput: an image, a folder of images, ...). A
// camera without an input opens without a picture. Opening an open device again applies a
// changed type or input; so does a new input while it is open.
#include <memory>
#include <string>

#include "engine/ar/CameraFrameSource.h"
#include "engine/core/Component.h"

namespace engine::ar {

class CameraDevice : public Component {
public:
    CameraFacing cameraType = CameraFacing::Back;

    // Opens the camera of cameraType; false (and an error line) when its input cannot be read:
    // the device is then closed.
    bool open();
    void close();
    bool isOpen() const { return open_; }
    // What the open camera reads ("" without an input or while closed).
    std::string input() const { return open_ ? input_ : std::string(); }
    // The last frame of the open camera, or nullptr.
    const std::shared_ptr<const CameraFrame>& frame() const { return frame_; }
    // Frames delivered since it was opened.
    std::uint64_t frameCount() const { return count_; }

    // The session's AR update: the new frame at `time`, or nullptr.
    std::shared_ptr<const CameraFrame> update(double time);

private:
    bool open_ = false;
    CameraFacing openFacing_ = CameraFacing::Back;
    std::string input_;
    std::uint64_t inputGeneration_ = 0;
    std::unique_ptr<CameraFrameSource> source_;
    std::shared_ptr<const CameraFrame> frame_;
    std::uint64_t count_ = 0;
};

}  // namespace engine::ar
