#pragma once
// Work finished on other threads is handed to the main thread through this queue and run
// in the frame's delivery phase, in the order it was posted. Posting is thread-safe; a
// worker keeps the queue alive through a shared_ptr, so posting after the engine has gone
// is harmless (nothing runs).
//
// A worker that will post later can say so with expectPost(): while such a promise is
// outstanding, a frame on virtual time does not begin (waitForExpected), so virtual time never
// races ahead of real work and what a frame sees is the same on every machine. That holds for
// the work the machine does itself (Promised::Local: worker jobs, file reads, the tracker's
// look at a frame). An answer from a network peer (Promised::Remote) comes when the peer
// sends it, which no replay can fix; a frame waits only a little for one, so that a stalled
// server never stops app time.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

enum class Promised { Local, Remote };

class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
public:
    // The running engine's queue (a shared_ptr, so a worker may keep it); nullptr without one.
    static std::shared_ptr<MainThreadQueue> current();
    static void setCurrent(MainThreadQueue* queue);

    // Outstanding until the returned token is destroyed (release it right after posting).
    std::shared_ptr<void> expectPost(Promised kind = Promised::Local);
    // Waits while a post is expected: up to `localLimit` until no local promise is left, then
    // up to `remoteLimit` until none at all is. Returns as soon as the last promise is released
    // (its post is then queued). True when it waited at all.
    bool waitForExpected(std::chrono::milliseconds localLimit, std::chrono::milliseconds remoteLimit);
    int expectedPosts() const;
    int expectedPosts(Promised kind) const;

    void post(std::function<void()> work);
    // Runs what was posted before this call began; work posted meanwhile waits for the next.
    void drain();
    std::size_t size() const;
    void close();  // drops everything and ignores later posts

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
    int expectedLocal_ = 0;
    int expectedRemote_ = 0;
    bool closed_ = false;
};

}  // namespace engine
