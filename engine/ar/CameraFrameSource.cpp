/*
 * Turns a camera input into a frame source by asking a list of kinds, newest first, and implements
 * the still image and image folder sources. Both decode through decodeFrameFile, but at different
 * times: an image when it is opened, a folder one file at a time as frames are asked for. A broken
 * image is therefore refused on opening, while a broken file in a folder shows up only when its
 * turn comes.
 */
#include "engine/ar/CameraFrameSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ar/CaptureFrameSource.h"
#include "engine/assets/Texture.h"
#include "engine/core/Log.h"

namespace engine::ar {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values, which bytes above 127 would be where char is
    // signed; hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::vector<CameraSources::Kind>& CameraSources::kinds() {
    // Built on first use, so add() finds the built-in kinds in place even when called during
    // static initialisation.
    static std::vector<Kind> list = [] {
        std::vector<Kind> k;
        // The directory test lets a folder named "shots.png" go to the folder kind.
        k.push_back({"image", [](const std::string& in) { return !isDirectory(in) && ImageFrameSource::isImageFile(in); },
                     ImageFrameSource::open});
        k.push_back({"image folder", isDirectory, ImageFolderFrameSource::open});
        k.push_back({"video file", [](const std::string& in) { return !isDirectory(in) && CaptureFrameSource::isVideoFile(in); },
                     CaptureFrameSource::openVideo});
        k.push_back({"camera device", CaptureFrameSource::isDevice, CaptureFrameSource::openDevice});
        return k;
    }();
    return list;
}

void CameraSources::add(Kind kind) { kinds().push_back(std::move(kind)); }

Result<std::unique_ptr<CameraFrameSource>> CameraSources::open(const std::string& input) {
    if (input.empty()) return Error::because("the camera input is empty");
    std::error_code ec;
    // Comes before the kinds are asked, so an added kind too only sees inputs that exist as paths.
    if (!fs::exists(input, ec)) return Error(input, "there is no such file or folder");
    const auto& list = kinds();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // The first kind that accepts decides: if its open fails, that error is returned and older
        // kinds are not tried.
        if (it->accepts && it->accepts(input)) return it->open(input);
    }
    return Error(input, "not a camera input this build reads (a PNG or JPEG image, a folder of them, a video file or a camera device /dev/videoN)");
}

Result<std::shared_ptr<CameraFrame>> decodeFrameFile(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return Error(file, "cannot be read: " + ec.message());
    // A PNG or JPEG holds at most Texture::kMaxPixels; a file far larger than any such image is refused unread.
    if (size > static_cast<std::uintmax_t>(Texture::kMaxPixels) * 4) return Error(file, "the file is too large for an image");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error(file, "cannot be read");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = Texture::decode(bytes, fs::path(file).filename().string());
    if (!decoded) return Error(file, decoded.error().why.empty() ? "not a PNG or JPEG image" : decoded.error().text());
    const std::shared_ptr<Texture>& texture = *decoded;
    auto frame = std::make_shared<CameraFrame>();
    frame->width = texture->width();
    frame->height = texture->height();
    // The texture is not used after this, so its pixels can be given up instead of copied.
    frame->rgba = std::move(texture->pixels());
    if (frame->width <= 0 || frame->height <= 0) return Error(file, "the image has no pixels");
    return frame;
}

// Goes by the name alone, in either case: "A.JPG" passes, and the content is first checked when
// decoding.
bool ImageFrameSource::isImageFile(const std::string& path) {
    const std::string ext = lower(fs::path(path).extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

Result<std::unique_ptr<CameraFrameSource>> ImageFrameSource::open(const std::string& file) {
    auto frame = decodeFrameFile(file);
    if (!frame) return frame.error();
    auto source = std::make_unique<ImageFrameSource>();
    source->file_ = file;
    source->frame_ = std::move(*frame);
    return std::unique_ptr<CameraFrameSource>(std::move(source));
}

std::shared_ptr<CameraFrame> ImageFrameSource::nextFrame(double) {
    // The frame is shared with the caller, not copied, and CameraDevice writes its index and time
    // into it.
    if (delivered_) return nullptr;
    delivered_ = true;
    return frame_;
}

Result<std::unique_ptr<CameraFrameSource>> ImageFolderFrameSource::open(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return Error(folder, "the folder cannot be read: " + ec.message());
    std::vector<std::string> names;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code fe;
        if (!entry.is_regular_file(fe) || !ImageFrameSource::isImageFile(name)) continue;
        names.push_back(name);
    }
    if (names.empty()) return Error(folder, "the folder holds no PNG or JPEG image");
    // Directory order is unspecified, so the names are sorted. The order is by bytes: "f10.png"
    // comes before "f2.png", and numbered files need leading zeros to play in sequence.
    std::sort(names.begin(), names.end());
    auto source = std::make_unique<ImageFolderFrameSource>();
    source->folder_ = folder;
    for (const auto& n : names) source->files_.push_back((fs::path(folder) / n).string());
    return std::unique_ptr<CameraFrameSource>(std::move(source));
}

std::shared_ptr<CameraFrame> ImageFolderFrameSource::nextFrame(double) {
    while (next_ < files_.size()) {
        // Moves on before decoding, so a broken file is not tried again. With a.png, a broken
        // b.png and c.png, the calls return a, c and then nullptr.
        const std::string& file = files_[next_++];
        auto frame = decodeFrameFile(file);
        if (frame) return std::move(*frame);
        Log::Error("Camera frame skipped: {0}", frame.error().text());
    }
    return nullptr;
}

}  // namespace engine::ar
