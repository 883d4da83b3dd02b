#pragma once
// engine::Operation<T>: the one shape of work that completes on a later frame. Worker jobs
// (Workers.h), scene loads and unloads (SceneManager), resource pack openings
// (ResourcePack::openAsync), HTTP requests (HttpRequest) and downloads (Downloads) are all
// operations: each ends with an engine::Result<T> (engine::Status for Operation<void>), which
// is delivered on the main thread, in the delivery phase of a later frame.
//
//   auto op = engine::Workers::current().run("hash " + file.string(),
//       [file] { return engine::Crypto::md5HexOfFile(file); });   // an Operation<std::string>
//   engine::Result<std::string> md5 = co_await op;                 // inside a frame task
//
// or, without a task:
//   op->completed.add([](auto& done) { if (done.succeeded()) use(done.result()); });
//
// What every operation has:
// - isDone(), and once done its outcome(): the value or the engine::Error{where, why};
//   succeeded(), failed(), error() and failure() (the error's text) read it.
// - progress(): 0 to 1, followed live while it runs (whoever produces it reports it, from any
//   thread), 1 once done.
// - description(): what it is ("GET https://...", "loading scene \"MainScene\""), for log
//   lines and the task listing.
// - completed: runs once, on the main thread, when it is done, with the operation (and so its
//   outcome); a subscriber that throws is logged and never reaches the frame loop. A
//   subscription added after completion never runs.
// - Awaiting it from a frame task (co_await) yields its Result<T>: the value moves to the task
//   (one task awaits one operation; a second await of a taken value yields an error). Awaiting
//   an Operation<void> yields its Status, as often as asked.
// - It stops when its last holder drops it: stopRequested() turns true for whoever produces it
//   (a worker job at its next look, a transfer at once), and nothing is delivered any more.
//
// The producing side: finish(outcome) on the main thread (or, from another thread, through
// Workers::promise, which posts it), progress(fraction) from any thread.
#include <algorithm>
#include <atomic>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/Action.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Result.h"

namespace engine {

// What an operation shares with whoever produces it off the main thread.
struct OperationShared {
    std::atomic<float> progress{0.0f};
    std::atomic<bool> stop{false};
    // 0 to 1 while it runs; 1 itself is kept for the moment it is done.
    void report(double fraction) {
        progress.store(std::clamp(static_cast<float>(fraction), 0.0f, 0.99f), std::memory_order_relaxed);
    }
};

// The text of an exception ("unknown error" for one that is no std::exception).
std::string describeException(const std::exception_ptr& error);
// Logs a subscriber's exception as "Completion of WHAT failed: ..." instead of passing it on.
void logCompletionFailure(const std::string& what, const std::exception_ptr& error);

template <class T = void>
class Operation {
public:
    using Value = T;

    explicit Operation(std::string what) : what_(std::move(what)), shared_(std::make_shared<OperationShared>()) {}
    ~Operation() { shared_->stop.store(true); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool isDone() const { return outcome_.has_value(); }
    bool succeeded() const { return outcome_ && outcome_->ok(); }
    bool failed() const { return outcome_ && !outcome_->ok(); }
    // The error of a failed operation (an empty Error otherwise).
    const Error& error() const {
        static const Error none;
        return failed() ? outcome_->error() : none;
    }
    // error().text(): empty unless it failed.
    std::string failure() const { return failed() ? outcome_->error().text() : std::string(); }
    float progress() const { return isDone() ? 1.0f : shared_->progress.load(std::memory_order_relaxed); }
    const std::string& description() const { return what_; }

    // The outcome, once done (a logic error before).
    Result<T>& outcome() {
        if (!outcome_) throw std::logic_error("\"" + what_ + "\" is not done yet");
        return *outcome_;
    }
    const Result<T>& outcome() const { return const_cast<Operation*>(this)->outcome(); }
    // The value of a successful operation (a logic error when it failed or is not done).
    template <class U = T>
        requires(!std::is_void_v<U>)
    U& result() {
        if (!succeeded()) throw std::logic_error("the result of \"" + what_ + "\" is not there");
        if (taken_) throw std::logic_error("the result of \"" + what_ + "\" was already taken");
        return outcome_->value();
    }

    // The value while it is there (done, successful and not taken), else nullptr.
    template <class U = T>
        requires(!std::is_void_v<U>)
    const U* valueIfThere() const {
        return succeeded() && !taken_ ? &outcome_->value() : nullptr;
    }

    // Runs once, on the main thread, when the operation is done; its subscriptions are let go
    // afterwards (a callback holding the operation makes no cycle).
    Action<Operation&> completed;

    // ---- the producing side ----

    // Ends the operation with `outcome` (main thread): marks it done, then runs `completed`.
    // Only the first call counts. The caller keeps the operation alive meanwhile.
    void finish(Result<T> outcome) {
        if (outcome_) return;
        outcome_.emplace(std::move(outcome));
        shared_->progress.store(1.0f);
        try {
            completed.invoke(*this);
        } catch (...) {
            logCompletionFailure(what_, std::current_exception());
        }
        completed.clear();
    }
    // Ends it at once without running `completed` (a request its owner cancels).
    void abandon(Error why) {
        if (outcome_) return;
        shared_->stop.store(true);
        completed.clear();
        outcome_.emplace(std::move(why));
    }
    // 0 to 1 while it runs (any thread); 1 itself is kept for the moment it is done.
    void progress(double fraction) const { shared_->report(fraction); }
    // True once the last holder has dropped the operation (or it was abandoned).
    bool stopRequested() const { return shared_->stop.load(); }
    // What a producer off the main thread keeps: progress and the stop flag outlive the
    // operation, so a job may look at them after everyone has let go.
    const std::shared_ptr<OperationShared>& shared() const { return shared_; }

    // The awaiting task's share of the outcome (see the top of this file).
    Result<T> take() {
        if (!outcome_) return Error(what_, "it is not done yet");
        if constexpr (std::is_void_v<T>) {
            return *outcome_;
        } else {
            if (!outcome_->ok()) return outcome_->error();
            if (taken_) return Error(what_, "its result was already taken");
            taken_ = true;
            return std::move(*outcome_);
        }
    }

private:
    std::string what_;
    std::shared_ptr<OperationShared> shared_;
    std::optional<Result<T>> outcome_;
    bool taken_ = false;
};

// Anything that is an Operation<T> (an HttpRequest is one, with more around it).
template <class Op>
concept AnOperation = requires { typename Op::Value; } && std::derived_from<Op, Operation<typename Op::Value>>;

// co_await on an operation: waits (tested once per frame) until it is done, then yields its
// Result<T>. The caller's shared_ptr (a named local, or the temporary of the co_await
// expression) keeps the operation alive for the whole wait.
template <class T>
struct OperationAwaiter {
    Operation<T>* op;
    bool await_ready() const { return op->isDone(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        Operation<T>* watched = op;
        detail::suspendTask(h.promise().record, h, TaskWait::Until, 0, [watched] { return watched->isDone(); }, "operation",
                            op->description());
    }
    Result<T> await_resume() const { return op->take(); }
};

template <AnOperation Op>
OperationAwaiter<typename Op::Value> operator co_await(const std::shared_ptr<Op>& op) {
    return OperationAwaiter<typename Op::Value>{op.get()};
}

}  // namespace engine
