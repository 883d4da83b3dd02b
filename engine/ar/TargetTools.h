#pragma once
// What an author asks of an image target, through the code the tracker itself uses: how well
// the tracker will recognise a picture, and where it finds the picture in a photo.
#include <glm/vec2.hpp>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace engine::ar {

struct TargetRating {
    int features = 0;  // ORB features the tracker extracts from the picture
    int rating = 0;    // 0 (will not be recognised) to 5 (recognised easily)
    std::string hint;  // what holds the rating down: "too small", "too little texture",
                       // "repetitive pattern", "texture in only part of the picture",
                       // "detail too fine to be seen from afar"; empty from 4 up
};

struct TargetMatch {
    bool found = false;
    std::string name;                    // of the picture found: the target, or one of the others
    std::array<glm::vec2, 4> corners{};  // top-left, top-right, bottom-right, bottom-left of the target
                                         // image, in frame pixels from the frame's top-left edge
    double ms = 0;                       // time the detection took
    int among = 0;                       // pictures in the database beside the target
    std::vector<std::string> leftOut;    // pictures of the folder the tracker would leave out, and why
};

class TargetTools {
public:
    // A picture smaller than this on a side is "too small" whatever it shows.
    static constexpr int kSmallSide = 160;

    // Rates a target picture. The rating weighs how many features it has, how evenly they cover
    // the picture and how distinct they are from each other (a pattern that repeats gives the
    // same features in many places, and the tracker cannot tell where it looks), and it is no
    // higher than the share of six generated views of the card (a third to a half of a frame
    // high, tilted up to 50°) in which the tracker's detector finds it allows.
    static Result<TargetRating> rate(const std::filesystem::path& image);

    // Looks for the target picture in a frame (a photo) as the tracker would in the first frame
    // it sees. With `among`, the database holds every PNG and JPEG picture of that folder
    // beside the target, as a scan session with many cards would (named after their files); the
    // match then says which picture it found, the target or another. Fails (naming the file)
    // for an image that cannot be read, a target the tracker would leave out and a folder that
    // cannot be listed; pictures of the folder the tracker would leave out are only listed.
    static Result<TargetMatch> match(const std::filesystem::path& target, const std::filesystem::path& frame,
                                     const std::filesystem::path& among = {});
};

}  // namespace engine::ar
