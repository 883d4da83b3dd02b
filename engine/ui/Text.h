#pragma once
// A UI text: the string it shows, its colour and its font size.
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace engine {

class Text : public Component {
public:
    Text();

    std::string text;
    Color color{0, 0, 0, 1};
    int fontSize = 14;
};

}  // namespace engine
