/*
 * Implements the handles, records and suspension of frame tasks. A TaskHandle locks its weak
 * reference on each call, so once the record is gone it reports not running, an empty name, and
 * ignores stop(). Awaiters suspend through suspendTask, which labels the record, then passes the
 * wait to the current scheduler.
 */
#include "engine/core/FrameTask.h"

#include <fmt/format.h>

#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"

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
    // A coroutine that is executing must not be destroyed, so a task that stops itself is only
    // marked here.
    if (running == 0) destroyFrames();
}

void TaskRecord::destroyFrames() {
    if (!root) return;
    // The fields are cleared before destroy(), so a nested call made by a destructor in the frame
    // finds no root and returns.
    auto frame = root;
    root = {};
    rootPromise = nullptr;
    resumePoint = {};
    until = {};
    frame.destroy();
}

std::string TaskRecord::describeWait() const {
    std::string out = waitingOn && *waitingOn ? waitingOn : "nothing";
    if (wait == TaskWait::Seconds) out = fmt::format("seconds (until {0:.3f} s, now {1:.3f} s)", deadline, Time::time());
    if (!waitDetail.empty()) out += " " + waitDetail;
    return out;
}

namespace detail {
void suspendTask(TaskRecord* record, std::coroutine_handle<> at, TaskWait wait, double seconds,
                 std::function<bool()> until, const char* waitingOn, std::string detail) {
    if (!record) throw std::logic_error("a frame task can only wait when it was started on a component");
    record->waitingOn = waitingOn;
    record->waitDetail = std::move(detail);
    TaskScheduler::current().suspend(record, at, wait, seconds, std::move(until));
}
}  // namespace detail

}  // namespace engine
