#pragma once
// Work finished on other threads is handed to the main thread through this queue and run
// in the frame's delivery phase, in the order it was posted. Posting is thread-safe; a
// worker keeps the queue alive through a shared_ptr, so posting after the engine has gone
// is harmless (nothing runs).
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

class MainThreadQueue {
public:
    void post(std::function<void()> work);
    // Runs what was posted before this call began; work posted meanwhile waits for the next.
    void drain();
    std::size_t size() const;
    void close();  // drops everything and ignores later posts

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool closed_ = false;
};

}  // namespace engine
