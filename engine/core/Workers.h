#pragma once
// The engine's workers: the one way work leaves the main thread. A job runs on a worker
// thread; its result comes back to the main thread, in the delivery phase of a later frame,
// as the outcome of an engine::Operation (Operation.h).
//
//   auto hashing = engine::Workers::current().run("hash " + file.string(),
//       [file] { return engine::Crypto::md5HexOfFile(file); });
//   engine::Result<std::string> md5 = co_await hashing;        // inside a frame task
//
// A job returning T gives an Operation<T>; one returning engine::Result<T> (or Status) gives an
// Operation<T> (Operation<void>) that fails with the job's error; one returning nothing gives
// an Operation<void>. A job that throws fails its operation with the exception's text.
//
// A job may take a `const WorkContext&`, to report progress (0 to 1, read live on the main
// thread through progress()) and to see whether anyone still wants its result
// (stopRequested(): true once the last shared_ptr to the operation is gone, or the workers
// shut down). A job captures what it needs by value: it may outlive whoever started it. Jobs
// start in the order they were run; several run at once (one per worker thread). A job whose
// operation was dropped before it started does not run at all, unless it was run with
// runToEnd(): such a job (a write that must not be lost) runs even when nobody waits for it,
// and the workers finish it before they shut down.
//
// While a job is queued or running, a frame loop on virtual time waits a little for it
// (MainThreadQueue::expectPost), so app time does not race ahead of real work.
//
// Shutting down (the engine's end) drops queued jobs (but those run with runToEnd), asks
// running ones to stop and joins the threads; nothing is delivered afterwards.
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

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Operation.h"

namespace engine {

// Handed to a job that asks for it.
class WorkContext {
public:
    explicit WorkContext(std::shared_ptr<OperationShared> shared) : shared_(std::move(shared)) {}
    bool stopRequested() const { return shared_->stop.load(std::memory_order_relaxed); }
    // 0 to 1; 1 itself is kept for the moment the result arrives.
    void progress(double fraction) const { shared_->report(fraction); }

private:
    std::shared_ptr<OperationShared> shared_;
};

// The operation of a worker job: an Operation<T>, under the name the jobs' code knows.
template <class T = void>
using Work = Operation<T>;

namespace detail {
template <class R>
struct JobOutcome {
    using Value = R;
    static Result<R> of(R&& r) { return Result<R>(std::move(r)); }
};
template <class U>
struct JobOutcome<Result<U>> {
    using Value = U;
    static Result<U> of(Result<U>&& r) { return std::move(r); }
};
}  // namespace detail

// The other end of an operation that no single job produces: a result that a chain of steps
// off the main thread (jobs that start transfers, transfers that start jobs) hands over when it
// has it. settle(), resolve() and fail() may be called from any thread, and only the first call
// counts; the operation completes on the main thread in the delivery phase of a later frame,
// like a job's. Copies share one promise; once the last copy goes unsettled, the operation
// fails ("abandoned"). While it is unsettled, a frame loop on virtual time waits for it.
template <class T>
class OperationPromise {
public:
    OperationPromise() = default;
    void settle(Result<T> outcome) const {
        if (!state_ || state_->settled.exchange(true)) return;
        state_->queue->post([work = state_->work, outcome = std::move(outcome)]() mutable {
            if (auto op = work.lock()) op->finish(std::move(outcome));
        });
        state_->expected.reset();
    }
    template <class U = T>
        requires(!std::is_void_v<U>)
    void resolve(U value) const {
        settle(Result<T>(std::move(value)));
    }
    void fail(Error why) const { settle(Result<T>(std::move(why))); }

private:
    friend class Workers;
    struct State {
        std::weak_ptr<Operation<T>> work;
        std::shared_ptr<MainThreadQueue> queue;
        std::shared_ptr<void> expected;
        std::string what;
        std::atomic<bool> settled{false};
        ~State() {
            if (settled.load()) return;
            queue->post([work = work, why = Error(what, "abandoned before its result was there")] {
                if (auto op = work.lock()) op->finish(Result<T>(why));
            });
        }
    };
    std::shared_ptr<State> state_;
};

class Workers : public std::enable_shared_from_this<Workers> {
public:
    // `threads` worker threads (at least 1) delivering into `queue`. Owned by a shared_ptr (as
    // the engine's are), the workers may be kept by other threads too (shared()): runs after
    // the shutdown then fail at once instead of reaching a destroyed object.
    Workers(std::shared_ptr<MainThreadQueue> queue, int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    static Workers& current();
    static bool hasCurrent();
    // The running engine's workers, for a thread that runs jobs on them later.
    static std::shared_ptr<Workers> shared();
    static void setCurrent(Workers* workers);
    // One worker per core but one (the main thread's), at least 2 and at most 8.
    static int defaultThreadCount();

    // Runs `job` on a worker; its operation (see the top of this file).
    template <class F>
    auto run(std::string what, F job) {
        return start(std::move(what), std::move(job), false);
    }
    // The same for a job that must run even when nobody waits for its result any more (a
    // durable write): dropping its operation only drops the delivery, and the workers finish
    // it before they shut down.
    template <class F>
    auto runToEnd(std::string what, F job) {
        return start(std::move(what), std::move(job), true);
    }

    // An operation and the promise that completes it (see OperationPromise); `kind` says
    // whether the machine settles it (Local) or a network peer's answer does (Remote).
    template <class T>
    std::pair<std::shared_ptr<Operation<T>>, OperationPromise<T>> promise(std::string what,
                                                                          Promised kind = Promised::Local);

    // Drops queued jobs (but those run to their end), asks running ones to stop, joins the
    // threads. Later runs fail at once.
    void shutdown();
    int threadCount() const { return static_cast<int>(threads_.size()); }
    std::size_t queued() const;

private:
    template <class F>
    auto start(std::string what, F job, bool toEnd);
    void loop();
    // Queues a type-erased job; false after shutdown.
    bool enqueue(std::shared_ptr<OperationShared> shared, std::function<void()> job, bool toEnd);
    struct Job {
        std::shared_ptr<OperationShared> shared;
        std::function<void()> body;
        bool toEnd = false;
    };

    std::shared_ptr<MainThreadQueue> queue_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::shared_ptr<OperationShared>> running_;
    std::vector<std::thread> threads_;
    bool closing_ = false;
};

template <class F>
auto Workers::start(std::string what, F job, bool toEnd) {
    constexpr bool takesContext = std::is_invocable_v<F&, const WorkContext&>;
    using Raw = std::conditional_t<takesContext, std::invoke_result<F&, const WorkContext&>, std::invoke_result<F&>>;
    using R = std::remove_cvref_t<typename Raw::type>;
    using T = std::conditional_t<std::is_void_v<R>, void, typename detail::JobOutcome<std::conditional_t<std::is_void_v<R>, int, R>>::Value>;
    using Outcome = Result<T>;

    auto op = std::make_shared<Operation<T>>(what);
    std::weak_ptr<Operation<T>> weak = op;
    std::shared_ptr<OperationShared> shared = op->shared();
    std::shared_ptr<MainThreadQueue> queue = queue_;
    auto body = [job = std::move(job), weak, shared, queue, toEnd, what, promise = queue->expectPost()]() mutable {
        std::optional<Outcome> outcome;
        if (toEnd || !shared->stop.load()) {
            try {
                WorkContext ctx(shared);
                if constexpr (std::is_void_v<R>) {
                    if constexpr (takesContext) job(ctx);
                    else job();
                    outcome.emplace();
                } else {
                    if constexpr (takesContext) outcome.emplace(detail::JobOutcome<R>::of(job(ctx)));
                    else outcome.emplace(detail::JobOutcome<R>::of(job()));
                }
            } catch (...) {
                outcome.emplace(Error::because(describeException(std::current_exception())));
            }
        }
        if (outcome && !shared->stop.load()) {
            queue->post([weak, outcome = std::move(*outcome)]() mutable {
                if (auto self = weak.lock()) self->finish(std::move(outcome));
            });
        }
        promise.reset();
    };
    if (!enqueue(shared, std::move(body), toEnd)) op->finish(Outcome(Error(what, "the workers have shut down")));
    return op;
}

template <class T>
std::pair<std::shared_ptr<Operation<T>>, OperationPromise<T>> Workers::promise(std::string what, Promised kind) {
    auto op = std::make_shared<Operation<T>>(what);
    OperationPromise<T> promise;
    promise.state_ = std::make_shared<typename OperationPromise<T>::State>();
    promise.state_->work = op;
    promise.state_->queue = queue_;
    promise.state_->expected = queue_->expectPost(kind);
    promise.state_->what = std::move(what);
    return {op, promise};
}

}  // namespace engine
