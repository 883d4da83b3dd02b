/*
 * Opens the source for the chosen camera and passes on its frames, each stamped with a number, the
 * time and intrinsics for its size. open() starts from nothing every time, and update() calls it
 * again when the input generation has moved.
 */
#include "engine/ar/CameraDevice.h"

#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"

namespace engine::ar {

namespace {
const char* facingName(CameraFacing f) { return f == CameraFacing::Back ? "back" : "front"; }
}  // namespace

bool CameraDevice::open() {
    source_.reset();
    frame_.reset();
    count_ = 0;
    openFacing_ = cameraType;
    input_ = ArSystem::hasCurrent() ? ArSystem::current().cameraInput(cameraType) : std::string();
    inputGeneration_ = ArSystem::hasCurrent() ? ArSystem::current().cameraInputGeneration() : 0;
    if (!input_.empty()) {
        auto source = CameraSources::open(input_);
        if (!source) {
            Log::Error("The {0} camera cannot open its input: {1}", facingName(cameraType), source.error().text());
            open_ = false;
            input_.clear();
            return false;
        }
        source_ = std::move(*source);
    }
    const bool was = open_;
    // Open does not imply a source: without an input the device stays open and update() gives
    // nullptr until an input is set.
    open_ = true;
    if (!was || source_) {
        Log::Info("Camera device opened ({0}): {1}", facingName(cameraType),
                  source_ ? source_->description() : std::string("no camera input, no picture"));
    }
    return true;
}

void CameraDevice::close() {
    if (!open_) return;
    open_ = false;
    source_.reset();
    frame_.reset();
    input_.clear();
    Log::Info("Camera device closed");
}

std::shared_ptr<const CameraFrame> CameraDevice::update(double time) {
    if (!open_) return nullptr;
    // Checked before source_, so a device opened without an input picks up a later one. Reopening
    // restarts the frame numbers at 1; if it fails, the device stays closed until open() is called
    // again.
    if (ArSystem::hasCurrent() && ArSystem::current().cameraInputGeneration() != inputGeneration_) {
        if (!open()) return nullptr;
    }
    if (!source_) return nullptr;
    std::shared_ptr<CameraFrame> frame = source_->nextFrame(time);
    if (!frame) return nullptr;
    frame->index = ++count_;
    frame->time = time;
    frame->intrinsics = CameraIntrinsics::fromFrame(frame->width, frame->height, source_->horizontalFov());
    frame_ = frame;
    return frame_;
}

}  // namespace engine::ar
