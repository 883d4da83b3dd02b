/*
 * Runs coroutine tasks and parks them in three wait lists, one for each phase of the frame.
 * start() runs a task at once; when it waits, suspend() records where to continue and files it
 * under its phase. Each resume pass swaps its list out before running anything, so a task that
 * waits again lands in the emptied member list. Runs go through resume() and afterRun(), which
 * reports a failure and destroys the frames of a task that is no longer active. The wait lists
 * share ownership of the records; all_ holds them weakly for stopAll().
 */
#include "engine/core/TaskScheduler.h"

#include "engine/core/Log.h"
#include "engine/core/Operation.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// Not owned: the destructor clears it only when it still names the scheduler being destroyed.
TaskScheduler* currentScheduler = nullptr;
}  // namespace

TaskScheduler::TaskScheduler() = default;
TaskScheduler::~TaskScheduler() {
    stopAll();
    if (currentScheduler == this) currentScheduler = nullptr;
}

TaskScheduler& TaskScheduler::current() {
    if (!currentScheduler) throw std::logic_error("no task scheduler is current: create an engine::Engine first");
    return *currentScheduler;
}
bool TaskScheduler::hasCurrent() { return currentScheduler != nullptr; }
void TaskScheduler::setCurrent(TaskScheduler* scheduler) { currentScheduler = scheduler; }

void TaskScheduler::start(const std::shared_ptr<TaskRecord>& record) {
    // Prunes at multiples of 64 above 64, so first at 128 entries. If all 128 are still active,
    // the push makes 129 and the next scan comes at 192.
    if (all_.size() > 64 && all_.size() % 64 == 0) {
        std::erase_if(all_, [](const std::weak_ptr<TaskRecord>& w) {
            auto r = w.lock();
            return !r || !r->active();
        });
    }
    all_.push_back(record);
    record->resumePoint = record->root;
    resume(record);
}

void TaskScheduler::suspend(TaskRecord* record, std::coroutine_handle<> at, TaskWait wait, double seconds,
                            std::function<bool()> until) {
    auto rec = record->shared_from_this();
    rec->resumePoint = at;
    if (rec->stopped) return;  // destroyed when control returns to the scheduler
    rec->wait = wait;
    rec->waitFrame = Time::frameCount();
    rec->deadline = Time::time() + seconds;
    rec->until = std::move(until);
    switch (wait) {
        case TaskWait::FixedStep: fixedWaiters_.push_back(std::move(rec)); break;
        case TaskWait::EndOfFrame: endWaiters_.push_back(std::move(rec)); break;
        default: frameWaiters_.push_back(std::move(rec)); break;
    }
}

void TaskScheduler::resume(const std::shared_ptr<TaskRecord>& record) {
    record->wait = TaskWait::None;
    // None marks an entry left in a list as stale; the resume passes skip it. The running count
    // keeps afterRun() from destroying frames that are still executing.
    ++record->running;
    record->resumePoint.resume();
    --record->running;
    afterRun(record);
}

void TaskScheduler::afterRun(const std::shared_ptr<TaskRecord>& record) {
    if (record->running > 0) return;
    if (record->active() && record->root && record->root.done()) {
        record->finished = true;
        if (auto error = record->rootPromise ? record->rootPromise->error : nullptr) {
            Log::Error("Task \"{0}\" of {1} failed: {2}", record->name, record->ownerName, describeException(error));
        }
    }
    if (!record->active()) record->destroyFrames();
}

void TaskScheduler::resumeFrameWaiters() {
    if (frameWaiters_.empty()) return;
    const std::uint64_t frame = Time::frameCount();
    const double now = Time::time();
    std::vector<std::shared_ptr<TaskRecord>> list;
    list.swap(frameWaiters_);
    std::vector<std::shared_ptr<TaskRecord>> kept;
    kept.reserve(list.size());
    for (auto& rec : list) {
        if (!rec->active() || rec->wait == TaskWait::None) continue;
        // A wait begun in frame 10 is first looked at in frame 11, so even a wait of zero seconds
        // lasts one frame.
        if (rec->waitFrame >= frame) {
            kept.push_back(std::move(rec));
            continue;
        }
        bool ready = false;
        switch (rec->wait) {
            case TaskWait::NextFrame: ready = true; break;
            // The tolerance absorbs rounding in the summed time: a deadline of 2.5 is met at
            // 2.4999999995.
            case TaskWait::Seconds: ready = now + 1e-9 >= rec->deadline; break;
            case TaskWait::Until:
                try {
                    ready = !rec->until || rec->until();
                } catch (const std::exception& e) {
                    Log::Error("Task \"{0}\" of {1}: its wait condition failed: {2}", rec->name, rec->ownerName, e.what());
                    rec->stop();
                    continue;
                }
                break;
            default: break;
        }
        // The condition is outside code and may have stopped this very task.
        if (!rec->active()) continue;
        if (ready) resume(rec);
        else kept.push_back(std::move(rec));
    }
    // Waits begun during this pass go behind the older ones.
    for (auto& r : frameWaiters_) kept.push_back(std::move(r));
    frameWaiters_.swap(kept);
}

void TaskScheduler::resumeFixedStep() {
    if (fixedWaiters_.empty()) return;
    std::vector<std::shared_ptr<TaskRecord>> list;
    list.swap(fixedWaiters_);
    for (auto& rec : list) {
        // No frame check here: a task that waits again resumes at the next call, even within the
        // same frame.
        if (rec->active() && rec->wait == TaskWait::FixedStep) resume(rec);
    }
}

void TaskScheduler::resumeEndOfFrame() {
    if (endWaiters_.empty()) return;
    std::vector<std::shared_ptr<TaskRecord>> list;
    list.swap(endWaiters_);
    for (auto& rec : list) {
        if (rec->active() && rec->wait == TaskWait::EndOfFrame) resume(rec);
    }
}

std::vector<TaskScheduler::Waiting> TaskScheduler::waiting() const {
    std::vector<Waiting> out;
    for (const auto* list : {&frameWaiters_, &fixedWaiters_, &endWaiters_}) {
        for (const auto& r : *list) {
            if (r->active()) out.push_back({r->name, r->ownerName, r->describeWait()});
        }
    }
    return out;
}

std::size_t TaskScheduler::waitingCount() const {
    std::size_t n = 0;
    for (const auto* list : {&frameWaiters_, &fixedWaiters_, &endWaiters_}) {
        for (const auto& r : *list) {
            if (r->active()) ++n;
        }
    }
    return n;
}

void TaskScheduler::stopAll() {
    // Moved out first, so a start() made while tasks stop cannot alter the vector being walked.
    auto all = std::move(all_);
    all_.clear();
    for (auto& w : all) {
        if (auto r = w.lock()) r->stop();
    }
    frameWaiters_.clear();
    fixedWaiters_.clear();
    endWaiters_.clear();
}

}  // namespace engine
