#pragma once
// Camera frames through OpenCV's video I/O: a video file (played at its own frame rate, from
// the start; after its last frame the picture stays on it) or a camera device ("/dev/video0",
// as fast as it delivers). Frames are read and decoded on the engine's workers, one at a time,
// so nextFrame() never waits for a decoder or a device; it hands over the newest frame read.
//
// Opening checks what it can at once: a video file must open and yield its first frame (a file
// that is no video, or one whose frames cannot be decoded, is refused with the reason); a
// device must open. A frame that cannot be read later ends the frames with one error line.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ar/CameraFrameSource.h"
#include "engine/core/Result.h"

namespace engine::ar {

class CaptureFrameSource : public CameraFrameSource {
public:
    enum class Kind { VideoFile, Device };

    static Result<std::unique_ptr<CameraFrameSource>> openVideo(const std::string& file);
    static Result<std::unique_ptr<CameraFrameSource>> openDevice(const std::string& device);
    // A video file by its name (.avi, .mp4, .mkv, .mov, .webm, .m4v, .mpg, .mpeg, .ogv).
    static bool isVideoFile(const std::string& path);
    // A camera device: /dev/video followed by its number.
    static bool isDevice(const std::string& path);

    ~CaptureFrameSource() override;

    std::string description() const override;
    std::shared_ptr<CameraFrame> nextFrame(double time) override;
    // Frames handed over so far.
    std::uint64_t framesShown() const { return shown_; }

    struct Capture;  // OpenCV's capture, used by one job at a time
    struct Read;     // what one job read

private:
    CaptureFrameSource(Kind kind, std::string path, std::shared_ptr<Capture> capture);
    void startRead();

    Kind kind_;
    std::string path_;
    std::shared_ptr<Capture> capture_;
    std::shared_ptr<void> reading_;  // the Work<Read> in flight
    std::shared_ptr<CameraFrame> ready_;
    double framesPerSecond_ = 30.0;
    double start_ = -1.0;
    std::uint64_t shown_ = 0;
    std::uint64_t read_ = 0;
    bool ended_ = false;
};

}  // namespace engine::ar
