#pragma once
// Work finished on other threads is handed to the main thread through this queue and run
// in the frame's delivery phase, in the order it was posted. Posting is thread-safe; a
// worker keeps the queue alive through a shared_ptr, so posting after the engine has gone
// is harmless (nothing runs).
//
// A worker that will post later (or set a flag a frame task polls) can say so with
// expectPost(): while such a promise is outstanding, a frame loop on virtual time waits a
// little for it (waitForExpected), so virtual time does not race ahead of real downloads and
// reads, and work begun together is delivered together.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
public:
    // The running engine's queue (a shared_ptr, so a worker may keep it); nullptr without one.
    static std::shared_ptr<MainThreadQueue> current();
    static void setCurrent(MainThreadQueue* queue);

    // Outstanding until the returned token is destroyed (release it right after posting).
    std::shared_ptr<void> expectPost();
    // Waits up to `limit` while a post is expected; returns at once when the last promise is
    // released (its post is then queued). True when it waited at all.
    bool waitForExpected(std::chrono::milliseconds limit);
    int expectedPosts() const;

    void post(std::function<void()> work);
    // Runs what was posted before this call began; work posted meanwhile waits for the next.
    void drain();
    std::size_t size() const;
    void close();  // drops everything and ignores later posts

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
    int expected_ = 0;
    bool closed_ = false;
};

}  // namespace engine
