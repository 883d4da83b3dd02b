/*
 * Holds work posted from any thread until drain runs it, and counts promised posts so that a
 * caller can wait for them. One mutex guards the work, both counters and the closed flag; changed_
 * wakes waiters when a promise is released or the queue closes.
 */
#include "engine/core/MainThreadQueue.h"

#include "engine/core/Log.h"

namespace engine {

namespace {
// Owns nothing, so it must be reset before the queue it points at dies.
MainThreadQueue* currentQueue = nullptr;
}

std::shared_ptr<MainThreadQueue> MainThreadQueue::current() {
    return currentQueue ? currentQueue->shared_from_this() : nullptr;
}
void MainThreadQueue::setCurrent(MainThreadQueue* queue) { currentQueue = queue; }

void MainThreadQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || !work) return;
        work_.push_back(std::move(work));
    }
    changed_.notify_all();
}

std::shared_ptr<void> MainThreadQueue::expectPost(Promised kind) {
    int MainThreadQueue::*counter = kind == Promised::Local ? &MainThreadQueue::expectedLocal_ : &MainThreadQueue::expectedRemote_;
    {
        std::lock_guard lock(mutex_);
        ++(this->*counter);
    }
    std::shared_ptr<MainThreadQueue> self = shared_from_this();
    // A shared_ptr built on nullptr still runs its deleter when the last copy goes; the captured
    // self keeps the queue alive until then.
    return std::shared_ptr<void>(nullptr, [self, counter](void*) {
        {
            std::lock_guard lock(self->mutex_);
            --(self.get()->*counter);
        }
        self->changed_.notify_all();
    });
}

bool MainThreadQueue::waitForExpected(std::chrono::milliseconds localLimit, std::chrono::milliseconds remoteLimit) {
    std::unique_lock lock(mutex_);
    if (closed_ || (expectedLocal_ <= 0 && expectedRemote_ <= 0)) return false;
    changed_.wait_for(lock, localLimit, [this] { return closed_ || expectedLocal_ <= 0; });
    // The limits add up: 100 and 20 ms can block for about 120 ms. The result is true even when
    // they run out.
    changed_.wait_for(lock, remoteLimit, [this] { return closed_ || (expectedLocal_ <= 0 && expectedRemote_ <= 0); });
    return true;
}

int MainThreadQueue::expectedPosts() const {
    std::lock_guard lock(mutex_);
    return expectedLocal_ + expectedRemote_;
}

int MainThreadQueue::expectedPosts(Promised kind) const {
    std::lock_guard lock(mutex_);
    return kind == Promised::Local ? expectedLocal_ : expectedRemote_;
}

void MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that work runs unlocked and may itself post.
        batch.swap(work_);
    }
    for (auto& w : batch) {
        try {
            w();
        } catch (const std::exception& e) {
            Log::Error("Completion of asynchronous work failed: {0}", e.what());
        }
    }
}

std::size_t MainThreadQueue::size() const {
    std::lock_guard lock(mutex_);
    return work_.size();
}

void MainThreadQueue::close() {
    // Declared outside the lock's scope: destroying dropped work may release an expectPost token,
    // whose deleter locks mutex_.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(work_);
    }
    changed_.notify_all();
}

}  // namespace engine
