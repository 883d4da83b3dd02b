#pragma once
// A video clip: the container file's bytes, kept as they are for a video player, with the
// clip's length in seconds. The engine does not decode video; the length comes with the clip:
// in a resource pack from the manifest entry's "length" field, among the built-in resources
// from a side description next to the file ("Video/intro.mp4" with "Video/intro.json"
// holding { "length": 12.5 }).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

class VideoClip : public Asset {
public:
    static constexpr std::string_view kKind = "video";

    VideoClip() = default;
    // `format` is the container's file extension without the dot ("mp4"). Throws
    // std::invalid_argument for a negative or non-finite length.
    VideoClip(std::vector<std::uint8_t> bytes, float length, std::string format = {});

    std::string_view kind() const override { return kKind; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    float length() const { return length_; }
    const std::string& format() const { return format_; }

    // The "length" of a description object (a manifest entry or a side description), or an
    // error when it is missing or not a number of seconds, 0 or more.
    static Result<float> lengthFrom(const nlohmann::ordered_json& description);
    static Result<std::shared_ptr<VideoClip>> make(std::vector<std::uint8_t> bytes, const nlohmann::ordered_json& description,
                                                   std::string format, std::string name);

private:
    std::vector<std::uint8_t> bytes_;
    float length_ = 0;
    std::string format_;
};

}  // namespace engine
