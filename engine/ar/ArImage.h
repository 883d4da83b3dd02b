#pragma once
// Image files as the image tracker and the still-image camera sources read them: whole PNG or
// JPEG files (a file cut short is refused, not half decoded), decoded by the engine's image
// decoder into RGBA frames. Used on worker threads; every call is stateless.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/ar/TrackingBackend.h"
#include "engine/core/Result.h"

namespace engine::ar {

class ArImage {
public:
    // Image files larger than this are refused before they are read.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} << 20;

    // The bytes of a file; the error names the file.
    static Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& file);
    // Why these bytes are not one whole PNG or JPEG file ("" when they are): a PNG must end with
    // its end chunk, a JPEG must close its last scan with an end-of-image marker.
    static std::string whyNotWhole(std::span<const std::uint8_t> bytes);
    // The decoded picture as RGBA; the error says why the bytes are not a usable image.
    static Result<CameraFrame> decodeRgba(std::span<const std::uint8_t> bytes);
    // A file read, checked and decoded; the error names the file.
    static Result<CameraFrame> loadRgba(const std::filesystem::path& file);
};

}  // namespace engine::ar
