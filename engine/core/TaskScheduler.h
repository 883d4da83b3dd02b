#pragma once
// Resumes waiting frame tasks at their phase of the frame. One scheduler belongs to the
// engine; tasks reach it through TaskScheduler::current().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameTask.h"

namespace engine {

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();

    static TaskScheduler& current();
    static bool hasCurrent();
    static void setCurrent(TaskScheduler* scheduler);

    // Runs a new task at once up to its first wait.
    void start(const std::shared_ptr<TaskRecord>& record);

    // Called by the awaiters when a task suspends.
    void suspend(TaskRecord* record, std::coroutine_handle<> at, TaskWait wait, double seconds,
                 std::function<bool()> until);

    // Frame phases.
    void resumeFrameWaiters();  // NextFrame, WaitSeconds, WaitUntil and engine operations
    void resumeFixedStep();
    void resumeEndOfFrame();

    std::size_t waitingCount() const;
    // The tasks still waiting, for a debugging listing: name, owner and what each waits on.
    struct Waiting {
        std::string name;
        std::string owner;
        std::string waitingOn;
    };
    std::vector<Waiting> waiting() const;
    void stopAll();

private:
    void resume(const std::shared_ptr<TaskRecord>& record);
    void afterRun(const std::shared_ptr<TaskRecord>& record);
    std::shared_ptr<TaskRecord> shared(TaskRecord* record);

    std::vector<std::shared_ptr<TaskRecord>> frameWaiters_;
    std::vector<std::shared_ptr<TaskRecord>> fixedWaiters_;
    std::vector<std::shared_ptr<TaskRecord>> endWaiters_;
    std::vector<std::weak_ptr<TaskRecord>> all_;
};

}  // namespace engine
