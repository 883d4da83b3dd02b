#pragma once
// What a headless run shows on the terminal: each window as it shows, the load window's bar
// and each menu entry's download bar as text progress bars (a line each time one moves by a
// twentieth, and at its end), the message when start-up stops, each sound as it starts (its
// channel, its clip and where it begins in the sound output, which is where an --audio-out
// file holds it) and each caption with its duration.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>


namespace Com::Ostrel::App {

class TerminalView {
public:
    explicit TerminalView(std::FILE* out);
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    // The text bar for a fill from 0 to 1: "[#####---------------]  25%".
    static std::string bar(float fill);

private:
    void print(const std::string& line);
    std::FILE* out_;
    int lastStep_ = -1;
    std::map<std::string, int> entrySteps_;  // menu name to the last step printed
    std::uint64_t window_ = 0, bar_ = 0, failure_ = 0, notice_ = 0, entryBar_ = 0, sound_ = 0, caption_ = 0;
};

}  // namespace Com::Ostrel::App
