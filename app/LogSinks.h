#pragma once
// The app's log sinks for --log and --log-file: each line carries its time (the console the
// app time, the file also the wall-clock time), and identical lines logged again and again
// within one frame are folded into the first and a count ("×32"). Sinks run on the main
// thread (engine/core/Log.h).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Log.h"

namespace Com::Ostrel::App {

class LogFolder {
public:
    using Writer = std::function<void(const std::string& line)>;
    // `withWallTime`: each line also says the local wall-clock time.
    LogFolder(Writer writer, bool withWallTime);
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    void line(engine::LogLevel level, const std::string& text);
    // Writes the count of a run of folded lines, if one is pending.
    void flush();

private:
    Writer writer_;
    bool withWallTime_;
    std::string last_;
    std::uint64_t lastFrame_ = 0;
    int repeats_ = 0;
};

}  // namespace Com::Ostrel::App
