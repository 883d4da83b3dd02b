/*
 * Runs queued jobs on a fixed set of threads and holds the pointer to the current workers.
 * enqueue() appends a job under the mutex and wakes one thread; loop() takes jobs from the front,
 * runs them unlocked and keeps their shared state in running_ meanwhile. shutdown() uses that list
 * to request a stop, then joins the threads, which first finish the jobs left in the queue.
 */
#include "engine/core/Workers.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
Workers* currentWorkers = nullptr;
}

Workers::Workers(std::shared_ptr<MainThreadQueue> queue, int threads) : queue_(std::move(queue)) {
    threads = std::max(1, threads);
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

// The engine clears `current` itself; the last holder may be another thread.
Workers::~Workers() { shutdown(); }

Workers& Workers::current() {
    if (!currentWorkers) throw std::logic_error("no workers are current: create an engine::Engine first");
    return *currentWorkers;
}
bool Workers::hasCurrent() { return currentWorkers != nullptr; }
std::shared_ptr<Workers> Workers::shared() {
    auto workers = current().weak_from_this().lock();
    if (!workers) throw std::logic_error("the current workers are not owned by a shared_ptr");
    return workers;
}
void Workers::setCurrent(Workers* workers) { currentWorkers = workers; }

int Workers::defaultThreadCount() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency() may return 0 when the count is unknown; the resulting -1 becomes 2.
    // Six cores give 5 threads, sixteen give 8.
    return std::clamp(cores - 1, 2, 8);
}

std::size_t Workers::queued() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool Workers::enqueue(std::shared_ptr<OperationShared> shared, std::function<void()> job, bool toEnd) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) return false;
        jobs_.push_back({std::move(shared), std::move(job), toEnd});
    }
    wake_.notify_one();
    return true;
}

void Workers::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // closing_ must end the wait even on an empty queue, or the join in shutdown() would
            // never return.
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Closing, only the jobs that run to their end are left in the queue.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Listed under the same lock that takes the job off the queue, so shutdown() finds it
            // in one place or the other.
            running_.push_back(job.shared);
        }
        job.body();  // jobs catch their own exceptions
        job.body = nullptr;
        std::lock_guard lock(mutex_);
        std::erase(running_, job.shared);
    }
}

void Workers::shutdown() {
    std::deque<Job> dropped, kept;
    {
        std::lock_guard lock(mutex_);
        // The destructor comes here again after an explicit shutdown; nothing is left to do then.
        if (closing_ && threads_.empty()) return;
        closing_ = true;
        for (auto& job : jobs_) (job.toEnd ? kept : dropped).push_back(std::move(job));
        jobs_.swap(kept);
        for (auto& shared : running_) shared->stop.store(true);
    }
    wake_.notify_all();
    // A dropped job releases its promise to the queue as it is destroyed.
    dropped.clear();
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
    threads_.clear();
}

}  // namespace engine
