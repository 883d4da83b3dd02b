#pragma once
// What an author asks of an image target, through the code the tracker itself uses: how well
// the tracker will recognise a picture, and where it finds the picture in a photo.
#include <glm/vec2.hpp>

#include <array>
#include <filesystem>
#include <string>

#include "engine/core/Result.h"

namespace engine::ar {

struct TargetRating {
    int features = 0;  // ORB features the tracker extracts from the picture
    int rating = 0;    // 0 (will not be recognised) to 5 (recognised easily)
    std::string hint;  // what holds the rating down: "too small", "too little texture",
                       // "repetitive pattern"; empty from 4 up
};

struct TargetMatch {
    bool found = false;
    std::array<glm::vec2, 4> corners{};  // top-left, top-right, bottom-right, bottom-left of the target
                                         // image, in frame pixels from the frame's top-left edge
    double ms = 0;                       // time the detection took
};

class TargetTools {
public:
    // A picture smaller than this on a side is "too small" whatever it shows.
    static constexpr int kSmallSide = 160;

    // Rates a target picture. The rating weighs how many features it has, how evenly they cover
    // the picture and how distinct they are from each other (a pattern that repeats gives the
    // same features in many places, and the tracker cannot tell where it looks).
    static Result<TargetRating> rate(const std::filesystem::path& image);

    // Looks for the target picture in a frame (a photo) as the tracker would in the first frame
    // it sees. Fails (naming the file) for an image that cannot be read, and for a target the
    // tracker would leave out.
    static Result<TargetMatch> match(const std::filesystem::path& target, const std::filesystem::path& frame);
};

}  // namespace engine::ar
