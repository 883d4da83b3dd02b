/*
 * Writes log lines to stderr and to the registered sinks, and records them for later queries. The
 * log functions share one state behind one mutex; only the console switch is read without it. A
 * line logged off the delivery thread goes to pending and posts one deliverNext, which takes the
 * oldest line when the queue is drained; other lines reach the sinks before write returns. Sinks
 * run with the mutex held, so a sink must not call write, addSink or removeSink.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <deque>

#include "engine/core/MainThreadQueue.h"

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, Log::Sink>> sinks;
    std::uint64_t nextToken = 1;
    std::atomic<bool> console{true};
    // Lines logged off the main thread, each with one queued delivery.
    Log::Delivery delivery;
    std::deque<std::pair<LogLevel, std::string>> pending;
};

LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

std::string_view toString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

namespace {

// Under the state's lock.
void toSinks(LogState& s, LogLevel level, const std::string& line) {
    for (auto& [token, sink] : s.sinks) sink(level, line);
}

void deliverPending(LogState& s) {
    while (!s.pending.empty()) {
        // Taken by value, so the string outlives the pop_front that destroys the front element.
        auto [level, line] = std::move(s.pending.front());
        s.pending.pop_front();
        toSinks(s, level, line);
    }
}

// The delivery queued with the oldest pending line (an earlier call may have taken it).
void deliverNext() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.pending.empty()) return;
    auto [level, line] = std::move(s.pending.front());
    s.pending.pop_front();
    toSinks(s, level, line);
}

}  // namespace

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::string line(text);
    std::lock_guard lock(s.mutex);
    if (s.console.load()) {
        // data() works with %s because toString returns views of whole string literals, which end
        // in a null.
        std::fprintf(stderr, "[%s] %s\n", toString(level).data(), line.c_str());
    }
    if (s.delivery.queue && std::this_thread::get_id() != s.delivery.thread) {
        // With no sink registered the line is dropped here, so a sink added later never sees it.
        if (s.sinks.empty()) return;
        s.pending.emplace_back(level, std::move(line));
        // Posted under the lock, so deliveries queue in the order of pending. A closed queue
        // ignores the post, and the line stays in pending until something else takes it.
        s.delivery.queue->post(&deliverNext);
        return;
    }
    toSinks(s, level, line);
}

Log::Delivery Log::deliverOn(std::shared_ptr<MainThreadQueue> queue) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    deliverPending(s);
    Delivery previous = std::move(s.delivery);
    s.delivery = {std::move(queue), std::this_thread::get_id()};
    if (!s.delivery.queue) s.delivery.thread = {};
    return previous;
}

void Log::restoreDelivery(Delivery previous) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    deliverPending(s);
    s.delivery = std::move(previous);
}

std::uint64_t Log::addSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto token = s.nextToken++;
    s.sinks.emplace_back(token, std::move(sink));
    return token;
}

void Log::removeSink(std::uint64_t token) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An unknown token removes nothing. Once this returns the sink is not called again, since
    // toSinks runs under the same lock.
    std::erase_if(s.sinks, [token](const auto& entry) { return entry.first == token; });
}

void Log::consoleEnabled(bool on) { state().console.store(on); }
bool Log::consoleEnabled() { return state().console.load(); }

LogCapture::LogCapture() {
    token_ = Log::addSink([this](LogLevel level, const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, text});
    });
}

// The sink holds a bare this, so it must go before lines_ and mutex_ are destroyed.
LogCapture::~LogCapture() { Log::removeSink(token_); }

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& l : lines_) out.push_back(l.text);
    return out;
}

// Takes no lock itself: count locks mutex_, which is not recursive.
bool LogCapture::contains(std::string_view part) const { return count(part) > 0; }

bool LogCapture::contains(LogLevel level, std::string_view part) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
        if (l.level == level && l.text.find(part) != std::string::npos) return true;
    }
    return false;
}

std::size_t LogCapture::count(std::string_view part) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& l : lines_) {
        // Counts lines, not occurrences: "aXbX" with part "X" adds 1. An empty part matches every
        // line.
        if (l.text.find(part) != std::string::npos) ++n;
    }
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace engine
