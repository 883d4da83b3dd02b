/*
 * Carries work from posting threads to the caller of drain(), in posting order. Separately,
 * expectPost() counts promised posts, and waitForExpected() sleeps until that count reaches zero,
 * the queue closes or the limit passes. One mutex guards all of this state.
 */
#include "engine/core/MainThreadQueue.h"

#include "engine/core/Log.h"

namespace engine {

namespace {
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

std::shared_ptr<void> MainThreadQueue::expectPost() {
    {
        std::lock_guard lock(mutex_);
        ++expected_;
    }
    std::shared_ptr<MainThreadQueue> self = shared_from_this();
    // A shared_ptr holding null still runs its deleter when the last copy goes; capturing self
    // keeps the queue alive until then.
    return std::shared_ptr<void>(nullptr, [self](void*) {
        {
            std::lock_guard lock(self->mutex_);
            --self->expected_;
        }
        self->changed_.notify_all();
    });
}

bool MainThreadQueue::waitForExpected(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (closed_ || expected_ <= 0) return false;
    changed_.wait_for(lock, limit, [this] { return closed_ || expected_ <= 0; });
    // True also after a timeout: it says that a wait took place, not that the posts arrived.
    return true;
}

int MainThreadQueue::expectedPosts() const {
    std::lock_guard lock(mutex_);
    return expected_;
}

void MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the batch out lets work run unlocked, so it may post again; that lands in the
        // next drain.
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
    // Declared outside the locked block so dropped work is destroyed after unlocking: its
    // destructors may release an expectPost() token, which locks the same mutex.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(work_);
    }
    changed_.notify_all();
}

}  // namespace engine
