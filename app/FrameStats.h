#pragma once
// --stats: the frame times of a run per screen (the window shown last: "UIMainWindow" the home
// screen, "UIScan" scanning, "UIAnimalPanel" an animal card): frames, median, 95th percentile
// and worst frame, and the medians of its parts (update, draw, present), in milliseconds.
#include <map>
#include <string>
#include <vector>

#include "engine/runtime/Engine.h"

namespace Com::Ostrel::App {

class FrameStats {
public:
    void screen(const std::string& name) { screen_ = name; }
    void add(const engine::Engine::FrameTiming& timing);
    // One line per screen, in the order the screens were first seen.
    std::string report() const;

private:
    struct Screen {
        std::vector<double> total, update, draw, present;
    };
    std::string screen_ = "(start)";
    std::vector<std::string> order_;
    std::map<std::string, Screen> screens_;
};

}  // namespace Com::Ostrel::App
