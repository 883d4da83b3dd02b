/*
 * Keeps one frame decoded ahead of the caller: nextFrame() collects a finished read, hands the
 * frame over when it is due and starts the next read. At most one job is in flight, held in
 * reading_, and it touches nothing but the shared capture; the other members change on the
 * caller's side. Once ended_ is set no further read starts, and nextFrame() returns nullptr after
 * the last ready frame is gone.
 */
#include "engine/ar/CaptureFrameSource.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Workers.h"

namespace engine::ar {

struct CaptureFrameSource::Capture {
    cv::VideoCapture capture;
};

struct CaptureFrameSource::Read {
    std::shared_ptr<CameraFrame> frame;  // nullptr: no more frames
    std::string error;                   // why, when reading failed
};

namespace {

// Both settings hold for the whole process: OpenCV runs its functions without threads of its own,
// and its log output is off, so failures show only through return values and exceptions.
void quietOpenCv() {
    cv::setNumThreads(0);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

// One frame from the capture, as RGBA.
CaptureFrameSource::Read readOne(cv::VideoCapture& capture) {
    CaptureFrameSource::Read r;
    cv::Mat bgr;
    try {
        // The end of the frames leaves both fields empty, whereas an exception fills in the error;
        // nextFrame() tells the two apart by that.
        if (!capture.read(bgr) || bgr.empty()) return r;
        auto frame = std::make_shared<CameraFrame>();
        frame->width = bgr.cols;
        frame->height = bgr.rows;
        frame->rgba.resize(static_cast<std::size_t>(bgr.cols) * static_cast<std::size_t>(bgr.rows) * 4);
        // This matrix is a view of the frame's own buffer. Its size and type already match what
        // cvtColor produces, so the pixels land in the frame without a copy.
        cv::Mat rgba(bgr.rows, bgr.cols, CV_8UC4, frame->rgba.data());
        if (bgr.channels() == 1) cv::cvtColor(bgr, rgba, cv::COLOR_GRAY2RGBA);
        else if (bgr.channels() == 4) cv::cvtColor(bgr, rgba, cv::COLOR_BGRA2RGBA);
        else cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
        r.frame = std::move(frame);
    } catch (const cv::Exception& e) {
        r.error = e.what();
    }
    return r;
}

std::string lower(std::string s) {
    // Taken as unsigned char because tolower is undefined for negative values, which bytes beyond
    // ASCII can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

// Judges by the extension alone, whatever its case, and never touches the disk: "Clip.MP4" passes
// even if no such file exists.
bool CaptureFrameSource::isVideoFile(const std::string& path) {
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    for (const char* v : {".avi", ".mp4", ".mkv", ".mov", ".webm", ".m4v", ".mpg", ".mpeg", ".ogv"}) {
        if (ext == v) return true;
    }
    return false;
}

bool CaptureFrameSource::isDevice(const std::string& path) {
    constexpr std::string_view prefix = "/dev/video";
    // At least one digit must follow the prefix: "/dev/video0" passes, "/dev/video" and
    // "/dev/video0a" do not.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

CaptureFrameSource::CaptureFrameSource(Kind kind, std::string path, std::shared_ptr<Capture> capture)
    : kind_(kind), path_(std::move(path)), capture_(std::move(capture)) {}

CaptureFrameSource::~CaptureFrameSource() = default;

Result<std::unique_ptr<CameraFrameSource>> CaptureFrameSource::openVideo(const std::string& file) {
    quietOpenCv();
    std::error_code ec;
    // With the error code, a missing or unreadable path gives false here instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return Error(file, "is not a video file");
    auto capture = std::make_shared<Capture>();
    try {
        // FFmpeg first; OpenCV's own reader (MJPEG in AVI) where FFmpeg cannot.
        if (!capture->capture.open(file, cv::CAP_FFMPEG)) capture->capture.open(file, cv::CAP_OPENCV_MJPEG);
    } catch (const cv::Exception&) {
    }
    if (!capture->capture.isOpened()) return Error(file, "cannot be opened as a video");
    // This read runs on the calling thread, so opening waits for one decode. The frame is kept as
    // the first to hand over, since the capture has already moved past it.
    Read first = readOne(capture->capture);
    if (!first.frame) return Error(file, "the video's frames cannot be decoded");
    auto source = std::unique_ptr<CaptureFrameSource>(new CaptureFrameSource(Kind::VideoFile, file, capture));
    const double fps = capture->capture.get(cv::CAP_PROP_FPS);
    // A rate that is not finite or lies outside 1 to 240 keeps the default of 30, so nextFrame()
    // never divides by zero.
    if (std::isfinite(fps) && fps >= 1.0 && fps <= 240.0) source->framesPerSecond_ = fps;
    source->ready_ = std::move(first.frame);
    source->read_ = 1;
    return std::unique_ptr<CameraFrameSource>(std::move(source));
}

Result<std::unique_ptr<CameraFrameSource>> CaptureFrameSource::openDevice(const std::string& device) {
    quietOpenCv();
    if (!isDevice(device)) return Error(device, "is not a camera device (/dev/videoN)");
    auto capture = std::make_shared<Capture>();
    try {
        capture->capture.open(device, cv::CAP_V4L2);
    } catch (const cv::Exception&) {
    }
    if (!capture->capture.isOpened()) return Error(device, "the camera device cannot be opened");
    return std::unique_ptr<CameraFrameSource>(new CaptureFrameSource(Kind::Device, device, capture));
}

std::string CaptureFrameSource::description() const {
    return (kind_ == Kind::VideoFile ? "video file " : "camera device ") + path_;
}

void CaptureFrameSource::startRead() {
    if (reading_ || ended_ || !Workers::hasCurrent()) return;
    // The job holds its own reference to the capture and none to this object, so the source may be
    // destroyed while a read is still running.
    auto capture = capture_;
    auto work = Workers::current().run("read a frame of " + description(), [capture] { return readOne(capture->capture); });
    reading_ = work;
}

// A video's frame n, counted from 0, is due n / fps seconds after the first call: at 30 a second,
// frame 3 comes at 0.1 s. Due times follow from the count and not from the last hand-over, so
// delays do not add up; a late caller gets the frames one per call, with none skipped.
std::shared_ptr<CameraFrame> CaptureFrameSource::nextFrame(double time) {
    if (start_ < 0) start_ = time;
    if (reading_) {
        auto work = std::static_pointer_cast<Work<Read>>(reading_);
        if (work->isDone()) {
            reading_.reset();
            if (work->failed()) {
                Log::Error("Camera: {0}: a frame cannot be read: {1}", description(), work->failure());
                ended_ = true;
            } else {
                Read& r = work->result();
                if (r.frame) {
                    ready_ = std::move(r.frame);
                    ++read_;
                } else {
                    ended_ = true;
                    if (!r.error.empty()) {
                        // Frames are numbered from 1 here, and for a video the one read while
                        // opening is number 1.
                        Log::Error("Camera: {0}: frame {1} cannot be decoded ({2}); the frames end there", description(),
                                   read_ + 1, r.error);
                    } else if (kind_ == Kind::Device) {
                        Log::Error("Camera: {0} delivers no more frames", description());
                    }
                }
            }
        }
    }
    // Also reached while a read is in flight or after the end; startRead() then does nothing.
    // Without workers each call simply tries again.
    if (!ready_) {
        startRead();
        return nullptr;
    }
    // A video plays at its own rate; a device hands over each frame as it comes.
    if (kind_ == Kind::VideoFile && time + 1e-9 < start_ + static_cast<double>(shown_) / framesPerSecond_) return nullptr;
    std::shared_ptr<CameraFrame> out = std::move(ready_);
    ready_.reset();
    ++shown_;
    // Started only after ready_ has been emptied, so the next frame is decoded while the caller
    // shows this one.
    startRead();
    return out;
}

}  // namespace engine::ar
