/*
 * Turns log calls into stamped lines for a writer, holding back a line equal to the one before it
 * in the same frame and counting it until a different line, a new frame, flush() or destruction
 * writes the count.
 */
#include "app/LogSinks.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "engine/core/Time.h"

namespace Com::Ostrel::App {

LogFolder::LogFolder(Writer writer, bool withWallTime) : writer_(std::move(writer)), withWallTime_(withWallTime) {}

// The writer is called once more here when a count is pending, so whatever it writes to must
// outlive this object.
LogFolder::~LogFolder() { flush(); }

void LogFolder::flush() {
    // repeats_ leaves out the first line, which was already written: 31 held back print as ×32.
    if (repeats_ > 0) writer_(fmt::format("  (×{} in that frame)", repeats_ + 1));
    repeats_ = 0;
}

void LogFolder::line(engine::LogLevel level, const std::string& text) {
    const std::uint64_t frame = engine::Time::frameCount();
    const std::string body = fmt::format("[{}] {}", engine::toString(level), text);
    if (body == last_ && frame == lastFrame_) {
        ++repeats_;
        return;
    }
    flush();
    last_ = body;
    lastFrame_ = frame;
    std::string stamp = fmt::format("{:9.3f}", engine::Time::unscaledTime());
    if (withWallTime_) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        char wall[32];
        std::strftime(wall, sizeof wall, "%Y-%m-%d %H:%M:%S", &local);
        stamp = fmt::format("{}.{:03d} {}", wall, static_cast<int>(ms), stamp);
    }
    writer_(stamp + " " + body);
}

}  // namespace Com::Ostrel::App
