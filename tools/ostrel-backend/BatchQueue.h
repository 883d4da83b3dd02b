#pragma once
// The posts waiting for a store's writers: any thread puts one in, a writer takes all that
// wait (up to a batch) at once, so that they share one transaction and one commit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::backend {

template <class Job>
class BatchQueue {
public:
    // False (the job given back untouched) once the queue is closed.
    bool put(std::unique_ptr<Job>& job) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
        return true;
    }
    // Waits for jobs and takes up to `most`; empty once the queue is closed and drained.
    std::vector<std::unique_ptr<Job>> take(std::size_t most) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty() || closed_; });
        std::vector<std::unique_ptr<Job>> batch;
        while (!jobs_.empty() && batch.size() < most) {
            batch.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
        }
        return batch;
    }
    // No more jobs come in; the writers finish those waiting, then take() gives nothing.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<Job>> jobs_;
    bool closed_ = false;
};

}  // namespace ostrel::backend
