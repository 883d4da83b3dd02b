#pragma once
// A texture: width × height pixels, 8 bits a channel, the top row first: RGBA (four bytes a
// pixel, the default) or RGB (three, no alpha: reads as opaque). Decoded from PNG or JPEG bytes
// (always RGBA); made blank for render targets and screen captures.
//
// Renderers upload a texture once and again whenever its revision changes: code that writes
// pixels() calls apply() afterwards (setPixel does it by itself). The wrap and filter modes
// say how 3D materials sample it; the UI always samples bilinearly, clamped at the edges.
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

class Texture : public Asset {
public:
    static constexpr std::string_view kKind = "texture";
    enum class WrapMode { Repeat, Clamp, Mirror };
    enum class FilterMode { Point, Bilinear, Trilinear };
    enum class Format { RGBA32, RGB24 };
    // Larger images are refused before they are decoded.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{64} << 20;

    Texture() = default;
    // `pixels` holds width × height × bytesPerPixel bytes, or is empty for (transparent) black.
    // Throws std::invalid_argument for a negative or oversized size or a pixel buffer that does
    // not fit.
    Texture(int width, int height, std::vector<std::uint8_t> pixels = {}, Format format = Format::RGBA32);

    std::string_view kind() const override { return kKind; }

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int bytesPerPixel() const { return format_ == Format::RGB24 ? 3 : 4; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    // The pixel at column x, row y (row 0 is the top; alpha 255 in RGB); transparent black
    // outside the image.
    glm::u8vec4 pixel(int x, int y) const;
    void setPixel(int x, int y, glm::u8vec4 rgba);

    // Counts the changes of the pixels: apply() after writing pixels() so renderers upload them.
    std::uint64_t revision() const { return revision_; }
    void apply() { ++revision_; }

    WrapMode wrapModeU = WrapMode::Repeat;
    WrapMode wrapModeV = WrapMode::Repeat;
    FilterMode filterMode = FilterMode::Bilinear;

    // True for bytes that start like a PNG or a JPEG file.
    static bool isImage(std::span<const std::uint8_t> bytes);
    // The decoded image, or an error for bytes that are not a whole PNG or JPEG image, or an
    // image larger than the limits.
    static Result<std::shared_ptr<Texture>> decode(std::span<const std::uint8_t> bytes, std::string name);

private:
    int width_ = 0;
    int height_ = 0;
    Format format_ = Format::RGBA32;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t revision_ = 0;
};

// Finds a texture by name (for materials and sprite descriptions); nullptr when none.
using TextureLookup = std::function<std::shared_ptr<Texture>(const std::string& name)>;

}  // namespace engine
