#pragma once
// PNG and JPEG images from outside (packs, models, image targets, camera stills), decoded by
// libpng and libjpeg-turbo: libraries made for hostile input and fuzzed as such. Every failure
// of either library, on any input, ends in an error text; nothing is read outside the bytes
// given.
//
// The pixels come out as 8-bit RGBA, the top row first, as the images were stored: no gamma or
// colour profile is applied. PNG: palettes, low bit depths and transparency expand to RGBA,
// 16-bit samples keep their high byte, interlaced images are read whole. JPEG: greyscale,
// YCbCr and RGB files; CMYK and YCCK files (as Adobe's programs store them) become RGB by
// multiplying each ink by the black. A JPEG whose data is damaged or cut short is refused (a
// junk byte between markers is not damage), and so is a progressive one with more scans than
// kMaxScans.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

class ImageDecoder {
public:
    enum class Format { Png, Jpeg };
    struct Size {
        Format format = Format::Png;
        int width = 0;
        int height = 0;
    };
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;  // width × height × 4 bytes
    };
    static constexpr int kMaxScans = 500;

    // The format of bytes that begin like a PNG or a JPEG file.
    static bool isPng(std::span<const std::uint8_t> bytes);
    static bool isJpeg(std::span<const std::uint8_t> bytes);
    // The image's size from its header alone, or why the header cannot be read.
    static Result<Size> measure(std::span<const std::uint8_t> bytes);
    // The whole image, or why it cannot be decoded. Callers check the size (measure) first:
    // this decodes whatever size the header names.
    static Result<Image> decode(std::span<const std::uint8_t> bytes);
    // "PNG" or "JPEG".
    static const char* formatName(Format format);
};

}  // namespace engine
