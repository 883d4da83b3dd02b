#pragma once
// The narrations (sound and caption) and the walking sound of one kind of dinosaur.
#include <string>

namespace Com::Ostrel::App {

struct DinosaurLines {
    std::string eatSound, eatCaption;
    std::string walkSound, walkCaption;
    std::string envirSound, envirCaption;
    std::string walkEffect;
    float walkPeriod = 1.0f;
};

}  // namespace Com::Ostrel::App
