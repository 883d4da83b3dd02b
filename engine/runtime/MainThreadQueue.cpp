/*
 * Collects work posted from any thread under a mutex and runs it in batches on the thread that
 * calls drain().
 */
#include "engine/runtime/MainThreadQueue.h"

#include "engine/core/Log.h"

namespace engine {

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_ || !work) return;
    work_.push_back(std::move(work));
}

void MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the batch out lets the work run without the lock, so it may itself call post().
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
    std::lock_guard lock(mutex_);
    closed_ = true;
    work_.clear();
}

}  // namespace engine
