#pragma once
// The engine's log: three levels, any number of sinks, and one console switch.
//
// Every line goes to every sink; the console is one sink among them, switched with
// consoleEnabled(). Texts with "{0}" placeholders are formatted by fmt's positional arguments.
//
// While an engine runs, sinks are called on its main thread only: a line logged on another
// thread (a worker, the HTTP client) is written to the console at once and handed to the sinks
// through the main-thread queue, in the delivery phase of the next frame, before whatever that
// thread posted after it (so a job's lines arrive before its result). A sink therefore needs no
// lock of its own, and may share plain state with the main thread. Without a running engine,
// sinks are called on the thread that logs, one line at a time.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class MainThreadQueue;

enum class LogLevel { Info, Warning, Error };

std::string_view toString(LogLevel level);

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    static void Info(std::string_view text) { write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { write(LogLevel::Error, text); }

    // "{0}"-style texts: the system's own texts are formatted at run time.
    template <class A, class... More>
    static void Info(std::string_view text, A&& a, More&&... more) {
        write(LogLevel::Info, format(text, std::forward<A>(a), std::forward<More>(more)...));
    }
    template <class A, class... More>
    static void Warning(std::string_view text, A&& a, More&&... more) {
        write(LogLevel::Warning, format(text, std::forward<A>(a), std::forward<More>(more)...));
    }
    template <class A, class... More>
    static void Error(std::string_view text, A&& a, More&&... more) {
        write(LogLevel::Error, format(text, std::forward<A>(a), std::forward<More>(more)...));
    }

    // Formats a "{0}" text; a text that does not fit its arguments is returned unformatted
    // with the arguments appended, so a bad placeholder never loses the line.
    template <class... Args>
    static std::string format(std::string_view text, Args&&... args) {
        try {
            return fmt::format(fmt::runtime(text), std::forward<Args>(args)...);
        } catch (const fmt::format_error&) {
            std::string out(text);
            ((out += " ", out += fmt::format("{}", args)), ...);
            return out;
        }
    }

    static void write(LogLevel level, std::string_view text);

    // Adds a sink; the returned token removes it. See the top of this file for the thread a
    // sink is called on.
    static std::uint64_t addSink(Sink sink);
    static void removeSink(std::uint64_t token);

    // Where sinks are called: on the thread that calls this, with lines from other threads
    // handed over through `queue` (nullptr: on whichever thread logs). Lines still on their way
    // are delivered first, on the calling thread. Returns what was set before, for the engine
    // to restore when it ends.
    struct Delivery {
        std::shared_ptr<MainThreadQueue> queue;
        std::thread::id thread;
    };
    static Delivery deliverOn(std::shared_ptr<MainThreadQueue> queue);
    static void restoreDelivery(Delivery previous);

    // The console sink (stderr). On by default; the app switches it off at launch.
    static void consoleEnabled(bool on);
    static bool consoleEnabled();
};

// Collects log lines while it lives; tests read what the system logged through it.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    // Whether some line contains `part` (at the given level, when one is given).
    bool contains(std::string_view part) const;
    bool contains(LogLevel level, std::string_view part) const;
    std::size_t count(std::string_view part) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    std::uint64_t token_;
};

}  // namespace engine
