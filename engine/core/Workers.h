#pragma once
// The engine's workers: the one way work leaves the main thread. A job runs on a worker
// thread; its result comes back to the main thread, in the delivery phase of a later frame,
// as the result of an awaitable operation.
//
//   auto hashing = engine::Workers::current().run("hash " + file.string(),
//       [file] { return engine::Crypto::md5HexOfFile(file); });
//   engine::Result<std::string> md5 = co_await hashing;        // inside a frame task
//
// or, without a task: hashing->completed.add([](auto& op) { use(op.result()); }).
//
// A job may take a `const WorkContext&`, to report progress (0 to 1, read live on the
// main thread through progress()) and to see whether anyone still wants its result
// (stopRequested(): true once the last shared_ptr to the operation is gone, or the workers
// shut down). A job captures what it needs by value: it may outlive whoever started it.
// Jobs start in the order they were run; several run at once (one per worker thread). A job
// that throws ends its operation with the exception's text as failed() (the awaiting task
// then receives the exception).
//
// While a job is queued or running, a frame loop on virtual time waits a little for it
// (MainThreadQueue::expectPost), so app time does not race ahead of real work.
//
// Shutting down (the engine's end) drops queued jobs, asks running ones to stop and joins
// the threads; nothing is delivered afterwards.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/FrameTask.h"
#include "engine/core/MainThreadQueue.h"

namespace engine {

// What a job and its operation share across threads.
struct WorkShared {
    std::atomic<float> progress{0.0f};
    std::atomic<bool> stop{false};
};

// Handed to a job that asks for it.
class WorkContext {
public:
    explicit WorkContext(std::shared_ptr<WorkShared> shared) : shared_(std::move(shared)) {}
    bool stopRequested() const { return shared_->stop.load(std::memory_order_relaxed); }
    // 0 to 1; 1 itself is kept for the moment the result arrives.
    void progress(double fraction) const {
        shared_->progress.store(std::clamp(static_cast<float>(fraction), 0.0f, 0.99f), std::memory_order_relaxed);
    }

private:
    std::shared_ptr<WorkShared> shared_;
};

// Logs a subscriber's exception as "Completion of WHAT failed: ..." instead of passing it on.
void logCompletionFailure(const std::string& what, const std::exception_ptr& error);

template <class T>
class Work {
public:
    using Context = WorkContext;

    explicit Work(std::string what) : what_(std::move(what)), shared_(std::make_shared<WorkShared>()) {}
    ~Work() { shared_->stop.store(true); }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.0f : shared_->progress.load(std::memory_order_relaxed); }
    const std::string& description() const { return what_; }
    // Set once done: the job threw (the text says what), or the job could not run.
    bool failed() const { return done_ && error_ != nullptr; }
    std::string failure() const;

    // The job's result, once done and not failed (a logic error otherwise).
    T& result() {
        if (!done_ || error_ || !value_) throw std::logic_error("the result of \"" + what_ + "\" is not there");
        return *value_;
    }

    // Runs once, on the main thread, when the operation is done.
    Action<Work&> completed;

    // ---- the workers' side ----
    const std::shared_ptr<WorkShared>& shared() const { return shared_; }
    void finish(std::optional<T> value, std::exception_ptr error);
    std::exception_ptr error() const { return error_; }
    std::optional<T> takeValue() { return std::move(value_); }

private:
    std::string what_;
    std::shared_ptr<WorkShared> shared_;
    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
};

// Work<void> carries no value; a job returning nothing gets a Work<Done>.
struct Done {};

// The other end of a Work that no single job produces: a result that a chain of steps off the
// main thread (jobs that start transfers, transfers that start jobs) hands over when it has
// it. resolve() and fail() may be called from any thread, and only the first call counts; the
// operation completes on the main thread in the delivery phase of a later frame, like a job's.
// Copies share one promise; once the last copy goes unsettled, the operation fails
// ("abandoned"). While it is unsettled, a frame loop on virtual time waits for it.
template <class T>
class WorkPromise {
public:
    WorkPromise() = default;
    void resolve(T value) const { settle(std::move(value), nullptr); }
    void fail(std::string why) const { settle(std::nullopt, std::make_exception_ptr(std::runtime_error(std::move(why)))); }

private:
    friend class Workers;
    struct State {
        std::weak_ptr<Work<T>> work;
        std::shared_ptr<MainThreadQueue> queue;
        std::shared_ptr<void> expected;
        std::atomic<bool> settled{false};
        ~State() {
            if (settled.load()) return;
            auto error = std::make_exception_ptr(std::runtime_error("abandoned before its result was there"));
            queue->post([work = work, error] {
                if (auto op = work.lock()) op->finish(std::nullopt, error);
            });
        }
    };
    void settle(std::optional<T> value, std::exception_ptr error) const {
        if (!state_ || state_->settled.exchange(true)) return;
        state_->queue->post([work = state_->work, value = std::move(value), error]() mutable {
            if (auto op = work.lock()) op->finish(std::move(value), error);
        });
        state_->expected.reset();
    }
    std::shared_ptr<State> state_;
};

class Workers {
public:
    // `threads` worker threads (at least 1) delivering into `queue`.
    Workers(std::shared_ptr<MainThreadQueue> queue, int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    static Workers& current();
    static bool hasCurrent();
    static void setCurrent(Workers* workers);
    // One worker per core but one (the main thread's), at least 2 and at most 8.
    static int defaultThreadCount();

    template <class F>
    auto run(std::string what, F job);

    // An operation and the promise that completes it (see WorkPromise); `kind` says whether
    // the machine settles it (Local) or a network peer's answer does (Remote).
    template <class T>
    std::pair<std::shared_ptr<Work<T>>, WorkPromise<T>> promise(std::string what, Promised kind = Promised::Local);

    // Drops queued jobs, asks running ones to stop, joins the threads. Later runs fail at once.
    void shutdown();
    int threadCount() const { return static_cast<int>(threads_.size()); }
    std::size_t queued() const;

private:
    void loop();
    // Queues a type-erased job; false after shutdown.
    bool enqueue(std::shared_ptr<WorkShared> shared, std::function<void()> job);
    struct Job {
        std::shared_ptr<WorkShared> shared;
        std::function<void()> body;
    };

    std::shared_ptr<MainThreadQueue> queue_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::shared_ptr<WorkShared>> running_;
    std::vector<std::thread> threads_;
    bool closing_ = false;
};

std::string describeException(const std::exception_ptr& error);

template <class T>
std::string Work<T>::failure() const {
    return error_ ? describeException(error_) : std::string();
}

template <class T>
void Work<T>::finish(std::optional<T> value, std::exception_ptr error) {
    if (done_) return;
    value_ = std::move(value);
    error_ = std::move(error);
    done_ = true;
    try {
        completed.invoke(*this);
    } catch (...) {
        logCompletionFailure(what_, std::current_exception());
    }
}

template <class F>
auto Workers::run(std::string what, F job) {
    constexpr bool takesContext = std::is_invocable_v<F&, const WorkContext&>;
    using Raw = std::conditional_t<takesContext, std::invoke_result<F&, const WorkContext&>, std::invoke_result<F&>>;
    using R = typename Raw::type;
    using T = std::conditional_t<std::is_void_v<R>, Done, R>;

    auto op = std::make_shared<Work<T>>(std::move(what));
    std::weak_ptr<Work<T>> weak = op;
    std::shared_ptr<WorkShared> shared = op->shared();
    std::shared_ptr<MainThreadQueue> queue = queue_;
    auto body = [job = std::move(job), weak, shared, queue, promise = queue->expectPost()]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        if (!shared->stop.load()) {
            try {
                WorkContext ctx(shared);
                if constexpr (std::is_void_v<R>) {
                    if constexpr (takesContext) job(ctx);
                    else job();
                    value.emplace();
                } else {
                    if constexpr (takesContext) value.emplace(job(ctx));
                    else value.emplace(job());
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (!shared->stop.load()) {
            queue->post([weak, value = std::move(value), error]() mutable {
                if (auto self = weak.lock()) self->finish(std::move(value), error);
            });
        }
        promise.reset();
    };
    if (!enqueue(shared, std::move(body))) {
        op->finish(std::nullopt, std::make_exception_ptr(std::runtime_error("the workers have shut down")));
    }
    return op;
}

template <class T>
std::pair<std::shared_ptr<Work<T>>, WorkPromise<T>> Workers::promise(std::string what, Promised kind) {
    auto op = std::make_shared<Work<T>>(std::move(what));
    WorkPromise<T> promise;
    promise.state_ = std::make_shared<typename WorkPromise<T>::State>();
    promise.state_->work = op;
    promise.state_->queue = queue_;
    promise.state_->expected = queue_->expectPost(kind);
    return {op, promise};
}

// co_await on a Work<T> yields the job's T (moved out: one task awaits one operation), or
// rethrows what the job threw.
template <class T>
struct WorkAwaiter {
    Work<T>* op;
    bool await_ready() const { return op->isDone(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        Work<T>* watched = op;
        detail::suspendTask(h.promise().record, h, TaskWait::Until, 0, [watched] { return watched->isDone(); }, "worker",
                            op->description());
    }
    T await_resume() const {
        if (op->error()) std::rethrow_exception(op->error());
        auto value = op->takeValue();
        if (!value) throw std::logic_error("the result of \"" + op->description() + "\" was already taken");
        return std::move(*value);
    }
};

template <class T>
WorkAwaiter<T> operator co_await(const std::shared_ptr<Work<T>>& op) {
    return WorkAwaiter<T>{op.get()};
}

}  // namespace engine
