/*
 * Turns image files into RGBA frames through a row of checks ordered from cheap to costly. The
 * size is checked before memory is taken, and the bytes must then be a whole PNG or JPEG before
 * the decoder sees them. Each step hands its error straight back, so a caller gets either a
 * complete frame or one reason.
 */
#include "engine/ar/ArImage.h"

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Texture.h"

namespace engine::ar {

namespace {

// Walks the PNG chunks: true when an IEND chunk closes the chunk list inside the file.
bool pngHasEnd(std::span<const std::uint8_t> b) {
    // Skips the 8-byte PNG signature. Each chunk is 4 length bytes, 4 type bytes, the data and a
    // 4-byte checksum, so a 13-byte header chunk at 8 puts the next one at 8 + 12 + 13 = 33.
    std::size_t at = 8;
    while (at + 12 <= b.size()) {
        const std::uint32_t length = (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
                                     (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
        if (std::memcmp(&b[at + 4], "IEND", 4) == 0) return true;
        // No chunk can be longer than the file; refusing such a length also keeps the addition
        // below from wrapping where size_t has 32 bits.
        if (length > b.size()) return false;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

// An end-of-image marker after the last start-of-scan marker. Inside entropy-coded data a
// 0xff byte is always followed by 0x00 (or a restart marker), so the markers are unambiguous.
bool jpegHasEnd(std::span<const std::uint8_t> b) {
    std::size_t lastScan = 0;
    // Starting past the two-byte start-of-image marker lets 0 stand for "no scan found".
    for (std::size_t i = 2; i + 1 < b.size(); ++i) {
        if (b[i] == 0xff && b[i + 1] == 0xda) lastScan = i;
    }
    if (lastScan == 0) return false;
    // An end marker before the last scan, such as one closing an embedded thumbnail, does not
    // count.
    for (std::size_t i = lastScan + 2; i + 1 < b.size(); ++i) {
        if (b[i] == 0xff && b[i + 1] == 0xd9) return true;
    }
    return false;
}

}  // namespace

Result<std::vector<std::uint8_t>> ArImage::readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Error{file.string(), std::filesystem::exists(file, ec) ? "is not a file" : "does not exist"};
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return Error{file.string(), "cannot be read: " + ec.message()};
    if (size > kMaxFileBytes) {
        return Error{file.string(), fmt::format("is {} bytes, more than the {} an image may have", size, kMaxFileBytes)};
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A read that comes up short sets the stream's fail state, so a file that shrank after its
    // size was taken is an error. An empty file passes here and is refused by whyNotWhole.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return Error{file.string(), "cannot be read"};
    }
    return bytes;
}

std::string ArImage::whyNotWhole(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "the image is empty";
    if (ImageDecoder::isPng(bytes)) return pngHasEnd(bytes) ? "" : "the PNG image is cut short (it has no end chunk)";
    if (ImageDecoder::isJpeg(bytes)) return jpegHasEnd(bytes) ? "" : "the JPEG image is cut short (it has no end-of-image marker)";
    return "not a PNG or JPEG image";
}

Result<CameraFrame> ArImage::decodeRgba(std::span<const std::uint8_t> bytes) {
    if (std::string why = whyNotWhole(bytes); !why.empty()) return Error::because(why);
    auto decoded = Texture::decode(bytes, {});
    if (!decoded) return Error::because(decoded.error().text());
    const std::shared_ptr<Texture>& texture = *decoded;
    // Only the size and pixels are filled in; the intrinsics keep their defaults.
    CameraFrame frame;
    frame.width = texture->width();
    frame.height = texture->height();
    frame.rgba = std::move(texture->pixels());
    return frame;
}

Result<CameraFrame> ArImage::loadRgba(const std::filesystem::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return bytes.error();
    auto frame = decodeRgba(*bytes);
    // Decoding knows only bytes, so the file name is added here; readFile's errors already carry
    // it.
    if (!frame) return frame.error().within(file.string());
    return frame;
}

}  // namespace engine::ar
