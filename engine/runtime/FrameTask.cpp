/*
 * Ends coroutine tasks and passes their waits to the scheduler; a TaskHandle holds its record
 * weakly, so calls on a record that is gone have no effect.
 */
#include "engine/runtime/FrameTask.h"

#include "engine/runtime/TaskScheduler.h"

namespace engine {

bool TaskHandle::running() const {
    auto r = record_.lock();
    return r && r->active();
}

const std::string& TaskHandle::name() const {
    static const std::string none;
    auto r = record_.lock();
    return r ? r->name : none;
}

void TaskHandle::stop() {
    if (auto r = record_.lock()) r->stop();
}

TaskRecord::~TaskRecord() { destroyFrames(); }

void TaskRecord::stop() {
    if (!active()) return;
    stopped = true;
    if (running == 0) destroyFrames();
}

void TaskRecord::destroyFrames() {
    if (!root) return;
    // Cleared before the destroy, since destructors of the coroutine's locals may call back into
    // this record; a nested destroyFrames() then returns at once.
    auto frame = root;
    root = {};
    resumePoint = {};
    until = {};
    frame.destroy();
}

namespace detail {
void suspendTask(TaskRecord* record, std::coroutine_handle<> at, TaskWait wait, double seconds,
                 std::function<bool()> until) {
    if (!record) throw std::logic_error("a frame task can only wait when it was started on a component");
    TaskScheduler::current().suspend(record, at, wait, seconds, std::move(until));
}
}  // namespace detail

}  // namespace engine
