#pragma once
// Where a camera device's frames come from. The AR session's camera device opens one source
// for its camera input (an image, a folder of images, and whatever kinds are added: a video
// file, a camera device) and asks it for a frame in every AR update while it is open.
//
// A source is used on the main thread only. nextFrame() must not block for long: a source
// that waits on a device or a decoder does that work on the engine's workers and hands over
// the newest finished frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ar/ArConventions.h"
#include "engine/ar/TrackingBackend.h"
#include "engine/core/Result.h"

namespace engine::ar {

enum class CameraFacing { Back, Front };

class CameraFrameSource {
public:
    virtual ~CameraFrameSource() = default;

    // What the source reads, for log lines ("image /tmp/a.png").
    virtual std::string description() const = 0;
    // The frame for the AR update at app time `time`, or nullptr when there is no new one
    // since the last call (the picture and the trackers keep the last frame). The session
    // fills in the frame's index, time and intrinsics.
    virtual std::shared_ptr<CameraFrame> nextFrame(double time) = 0;
    // The horizontal field of view of the frames, in degrees.
    virtual float horizontalFov() const { return kDefaultHorizontalFov; }
};

// The kinds of camera input, asked in turn which one reads an input ("a.png", "frames/").
class CameraSources {
public:
    using Opener = std::function<Result<std::unique_ptr<CameraFrameSource>>(const std::string& input)>;
    struct Kind {
        std::string name;                                  // "image", "image folder", ...
        std::function<bool(const std::string&)> accepts;  // this kind reads that input
        Opener open;
    };

    // Adds a kind; kinds added later are asked first.
    static void add(Kind kind);
    // A source for `input` from the first kind that accepts it; an error naming the input and
    // why when none does or the one that does cannot open it.
    static Result<std::unique_ptr<CameraFrameSource>> open(const std::string& input);

private:
    static std::vector<Kind>& kinds();
};

// The built-in kinds.
// A still image (PNG or JPEG): the same picture as every frame (a new frame once, then none).
class ImageFrameSource : public CameraFrameSource {
public:
    static Result<std::unique_ptr<CameraFrameSource>> open(const std::string& file);
    static bool isImageFile(const std::string& path);

    std::string description() const override { return "image " + file_; }
    std::shared_ptr<CameraFrame> nextFrame(double time) override;

private:
    std::string file_;
    std::shared_ptr<CameraFrame> frame_;
    bool delivered_ = false;
};

// A folder of images: one a frame, in the byte order of their file names (names beginning
// with "." and files that are not PNG or JPEG by name are left out). After the last image the
// picture stays on it. An image that cannot be decoded is skipped with an error line.
class ImageFolderFrameSource : public CameraFrameSource {
public:
    static Result<std::unique_ptr<CameraFrameSource>> open(const std::string& folder);

    std::string description() const override { return "image folder " + folder_; }
    std::shared_ptr<CameraFrame> nextFrame(double time) override;
    std::size_t imageCount() const { return files_.size(); }

private:
    std::string folder_;
    std::vector<std::string> files_;
    std::size_t next_ = 0;
};

// Decodes a PNG or JPEG file into a frame.
Result<std::shared_ptr<CameraFrame>> decodeFrameFile(const std::string& file);

}  // namespace engine::ar
