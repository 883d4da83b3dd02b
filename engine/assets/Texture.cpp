/*
 * Holds pixels as one tightly packed byte array and keeps its length in step with the size and
 * format. The constructor enforces that match, and pixel() and setPixel() rely on it when they
 * compute offsets. decode() measures encoded bytes first, then decodes them and goes through the
 * same constructor.
 */
#include "engine/assets/Texture.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/assets/ImageDecoder.h"

namespace engine {

namespace {

// The sides are 64-bit so their product cannot overflow once both are within kMaxSide. 8192 × 8192
// is exactly kMaxPixels and passes; 16384 × 16384 has permitted sides but four times too many
// pixels.
bool sizeFits(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= Texture::kMaxSide && h <= Texture::kMaxSide && w * h <= Texture::kMaxPixels;
}

}  // namespace

Texture::Texture(int width, int height, std::vector<std::uint8_t> pixels, Format format)
    : width_(width), height_(height), format_(format) {
    // 0 × 0 is accepted as an empty texture, but 0 × 5 is refused.
    if (width < 0 || height < 0 || ((width > 0 || height > 0) && !sizeFits(width, height))) {
        throw std::invalid_argument(fmt::format("a texture of {} × {} pixels is not possible", width, height));
    }
    // Rows have no padding: 2 × 2 pixels take 16 bytes as RGBA and 12 as RGB.
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bytesPerPixel());
    if (pixels.empty()) pixels.assign(bytes, 0);
    if (pixels.size() != bytes) {
        throw std::invalid_argument(fmt::format("{} × {} pixels need {} bytes of {}, not {}", width, height, bytes,
                                                format == Format::RGB24 ? "RGB" : "RGBA", pixels.size()));
    }
    pixels_ = std::move(pixels);
}

glm::u8vec4 Texture::pixel(int x, int y) const {
    // Checked while the coordinates are signed, as a negative one would turn into a huge index
    // below.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const std::size_t n = static_cast<std::size_t>(bytesPerPixel());
    // In an RGBA texture 4 wide, column 1 of row 2 starts at byte (2 × 4 + 1) × 4 = 36.
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * n];
    return {p[0], p[1], p[2], n == 4 ? p[3] : 255};
}

void Texture::setPixel(int x, int y, glm::u8vec4 rgba) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t n = static_cast<std::size_t>(bytesPerPixel());
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * n];
    p[0] = rgba.r;
    p[1] = rgba.g;
    p[2] = rgba.b;
    if (n == 4) p[3] = rgba.a;
    // Writes outside the image returned earlier, so they cause no upload.
    ++revision_;
}

bool Texture::isImage(std::span<const std::uint8_t> bytes) { return ImageDecoder::isPng(bytes) || ImageDecoder::isJpeg(bytes); }

Result<std::shared_ptr<Texture>> Texture::decode(std::span<const std::uint8_t> bytes, std::string name) {
    if (bytes.empty()) return Error::because("the image is empty");
    // Measuring first refuses an oversized image before its pixels are decoded.
    auto size = ImageDecoder::measure(bytes);
    if (!size) return size.error();
    if (!sizeFits(size->width, size->height)) {
        return Error::because(fmt::format("the image is {} × {} pixels, more than the {} × {} (and {} pixels in all) allowed",
                                          size->width, size->height, kMaxSide, kMaxSide, kMaxPixels));
    }
    auto image = ImageDecoder::decode(bytes);
    if (!image) return image.error();
    auto texture = std::make_shared<Texture>(image->width, image->height, std::move(image->rgba));
    texture->name(std::move(name));
    return texture;
}

}  // namespace engine
