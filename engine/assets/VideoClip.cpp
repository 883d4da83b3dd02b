/*
 * Wraps a video's encoded bytes with a length in seconds, without decoding them. lengthFrom() is
 * the shared gate for the length: make() calls it before building a clip, and the pack writer
 * calls it before writing one.
 */
#include "engine/assets/VideoClip.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace engine {

namespace {
constexpr double kMaxLength = 24.0 * 3600.0;
}

VideoClip::VideoClip(std::vector<std::uint8_t> bytes, float length, std::string format)
    : bytes_(std::move(bytes)), length_(length), format_(std::move(format)) {
    // Negated so that NaN, which fails both comparisons, is refused too; 0 is allowed.
    if (!(length >= 0 && length <= kMaxLength)) throw std::invalid_argument(fmt::format("a video length of {} s is not possible", length));
}

Result<float> VideoClip::lengthFrom(const nlohmann::ordered_json& description) {
    if (!description.is_object() || !description.contains("length")) return Error::because("the video's \"length\" is missing");
    // On a const object operator[] requires the key to exist, which the test above has ensured.
    const auto& v = description["length"];
    if (!v.is_number()) return Error::because("the video's \"length\" is not a number of seconds");
    double d = v.get<double>();
    if (!(d >= 0 && d <= kMaxLength)) return Error::because(fmt::format("the video's length of {} s is out of range", d));
    // Rounding to float cannot push the value past the limit, since 86400 is exact in a float, so
    // the constructor accepts what passes here.
    return static_cast<float>(d);
}

Result<std::shared_ptr<VideoClip>> VideoClip::make(std::vector<std::uint8_t> bytes, const nlohmann::ordered_json& description,
                                                   std::string format, std::string name) {
    auto length = lengthFrom(description);
    if (!length) return length.error();
    if (bytes.empty()) return Error::because("the video file is empty");
    auto clip = std::make_shared<VideoClip>(std::move(bytes), *length, std::move(format));
    clip->name(std::move(name));
    return clip;
}

}  // namespace engine
