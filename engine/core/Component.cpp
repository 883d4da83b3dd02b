/*
 * Runs a component's hooks and owns its frame tasks. The methods that change state set their flag
 * before they call the hook through guarded(), so a call made from inside the hook sees the new
 * state, and an exception ends in the log. Tasks are shared records in tasks_, also handed to the
 * scheduler; inactive ones are dropped when another task is started or stopped.
 */
#include "engine/core/Component.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/core/FrameTask.h"
#include "engine/core/TaskScheduler.h"

namespace engine {

Component::Component() = default;

Component::~Component() {
    for (auto& t : tasks_) t->stop();
}

Transform& Component::transform() const { return owner_->transform(); }

const std::string& Component::name() const { return owner_->name(); }

void Component::enabled(bool value) {
    if (enabledSelf_ == value || !alive()) return;
    enabledSelf_ = value;
    // enabledSelf_ keeps the new value even when no hook may run yet, before creation or under an
    // inactive owner. enabledCalled_ then keeps onEnable and onDisable in pairs.
    if (isTransform_ || !created_ || !owner_->activeInHierarchy()) return;
    if (value && !enabledCalled_) runEnable();
    else if (!value && enabledCalled_) runDisable();
}

const ClassInfo* Component::classInfo() const { return TypeRegistry::instance().classOf(*this); }

std::string Component::className() const {
    const ClassInfo* info = classInfo();
    return info ? info->name : std::string("Component");
}

template <class F>
void Component::guarded(const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error("{0} on \"{1}\": {2} failed: {3}", className(), owner_ ? owner_->name() : std::string(), hook, e.what());
    } catch (...) {
        Log::Error("{0} on \"{1}\": {2} failed", className(), owner_ ? owner_->name() : std::string(), hook);
    }
}

void Component::runCreate() {
    created_ = true;
    guarded("onCreate", [this] { onCreate(); });
}

void Component::runEnable() {
    enabledCalled_ = true;
    // startQueued_ keeps a component that is switched off and on before its first frame from being
    // queued twice.
    if (!started_ && !startQueued_) {
        startQueued_ = true;
        World::current().queueStart(this);
    }
    guarded("onEnable", [this] { onEnable(); });
}

void Component::runDisable() {
    enabledCalled_ = false;
    guarded("onDisable", [this] { onDisable(); });
}

void Component::runFirstFrame() {
    started_ = true;
    guarded("onFirstFrame", [this] { onFirstFrame(); });
}

void Component::runFrame() { guarded("onFrame", [this] { onFrame(); }); }

void Component::runDestroy() {
    destroyCalled_ = true;
    // A component whose onCreate never ran gets no onDestroy either.
    if (created_) guarded("onDestroy", [this] { onDestroy(); });
}

void Component::pruneTasks() {
    std::erase_if(tasks_, [](const std::shared_ptr<TaskRecord>& t) { return !t->active(); });
}

TaskHandle Component::startTask(FrameTask<> task) { return startTask(std::string(), std::move(task)); }

TaskHandle Component::startTask(std::string taskName, FrameTask<> task) {
    if (!task.valid()) return {};
    if (!alive() || !owner_->activeInHierarchy()) {
        Log::Error("Task \"{0}\" could not be started: \"{1}\" is not active", taskName, owner_ ? owner_->name() : std::string());
        return {};
    }
    pruneTasks();
    auto record = std::make_shared<TaskRecord>();
    auto handle = task.release();
    // The promise gets a plain pointer, which does not keep the record alive; the shared_ptr in
    // tasks_ does.
    handle.promise().record = record.get();
    record->root = handle;
    record->rootPromise = &handle.promise();
    record->name = std::move(taskName);
    record->ownerName = className() + " on \"" + owner_->name() + "\"";
    // Listed before the scheduler gets it, so a stop call made during start() can find it.
    tasks_.push_back(record);
    TaskScheduler::current().start(record);
    return TaskHandle(record);
}

void Component::stopTask(const std::string& taskName) {
    // Walks a copy, so a change to tasks_ while a task stops cannot invalidate the loop.
    auto snapshot = tasks_;
    for (auto& t : snapshot) {
        if (t->name == taskName) t->stop();
    }
    pruneTasks();
}

// A handle whose record is not in tasks_, such as another component's, stops nothing.
void Component::stopTask(const TaskHandle& handle) {
    auto record = handle.record();
    if (!record) return;
    for (auto& t : tasks_) {
        if (t == record) {
            t->stop();
            break;
        }
    }
    pruneTasks();
}

void Component::stopAllTasks() {
    if (tasks_.empty()) return;
    // Emptied before the first stop(), so a task started while the old ones stop lands in the
    // fresh list and is not stopped by this call.
    auto snapshot = std::move(tasks_);
    tasks_.clear();
    for (auto& t : snapshot) t->stop();
}

std::size_t Component::runningTaskCount() const {
    std::size_t n = 0;
    for (const auto& t : tasks_) {
        if (t->active()) ++n;
    }
    return n;
}

}  // namespace engine
