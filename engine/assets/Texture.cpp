#include "engine/assets/Texture.h"

#include <fmt/format.h>
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

bool isPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= sizeof sig && std::memcmp(b.data(), sig, sizeof sig) == 0;
}

bool isJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }

bool sizeFits(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= Texture::kMaxSide && h <= Texture::kMaxSide && w * h <= Texture::kMaxPixels;
}

}  // namespace

Texture::Texture(int width, int height, std::vector<std::uint8_t> pixels, Format format)
    : width_(width), height_(height), format_(format) {
    if (width < 0 || height < 0 || ((width > 0 || height > 0) && !sizeFits(width, height))) {
        throw std::invalid_argument(fmt::format("a texture of {} × {} pixels is not possible", width, height));
    }
    std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bytesPerPixel());
    if (pixels.empty()) pixels.assign(bytes, 0);
    if (pixels.size() != bytes) {
        throw std::invalid_argument(fmt::format("{} × {} pixels need {} bytes of {}, not {}", width, height, bytes,
                                                format == Format::RGB24 ? "RGB" : "RGBA", pixels.size()));
    }
    pixels_ = std::move(pixels);
}

glm::u8vec4 Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const std::size_t n = static_cast<std::size_t>(bytesPerPixel());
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
    ++revision_;
}

bool Texture::isImage(std::span<const std::uint8_t> bytes) { return isPng(bytes) || isJpeg(bytes); }

Result<std::shared_ptr<Texture>> Texture::decode(std::span<const std::uint8_t> bytes, std::string name) {
    if (bytes.empty()) return Error::because("the image is empty");
    if (!isImage(bytes)) return Error::because("not a PNG or JPEG image");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Error::because("the image file is too large");
    const char* format = isPng(bytes) ? "PNG" : "JPEG";
    int w = 0, h = 0, channels = 0;
    int length = static_cast<int>(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
        return Error::because(fmt::format("the {} image is damaged: {}", format, stbi_failure_reason()));
    }
    if (!sizeFits(w, h)) {
        return Error::because(fmt::format("the image is {} × {} pixels, more than the {} × {} (and {} pixels in all) allowed",
                                          w, h, kMaxSide, kMaxSide, kMaxPixels));
    }
    stbi_uc* data = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
    if (!data) return Error::because(fmt::format("the {} image is damaged: {}", format, stbi_failure_reason()));
    std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    std::vector<std::uint8_t> pixels(data, data + size);
    stbi_image_free(data);
    auto texture = std::make_shared<Texture>(w, h, std::move(pixels));
    texture->name(std::move(name));
    return texture;
}

}  // namespace engine
