#pragma once
// FrameTask<T>: a coroutine that runs across frames, started on (and owned by) a component.
// FrameTask<> (FrameTask<void>) produces nothing; FrameTask<T> produces a T, which the task
// that awaits it receives.
//
//   engine::FrameTask<> Blink::Run() {
//       for (;;) {
//           co_await engine::WaitSeconds{0.5};
//           ...
//       }
//   }
//   startTask("blink", Run());
//
//   engine::FrameTask<engine::Result<Bytes>> Fetch(std::string url);   // co_return bytes; or an Error
//   auto got = co_await Fetch(url);                                     // inside another task
//
// A task runs at once up to its first wait. Waits:
//   WaitSeconds{t}   until t seconds of game time have passed (at least one frame)
//   NextFrame{}      the next frame's task phase
//   FixedStep{}      the next fixed step
//   EndOfFrame{}     the end of this frame, after rendering
//   WaitUntil{cond}  cond() tested once per frame from the next frame on; true now: no wait
//   another FrameTask, which runs as part of this one and hands back its result
//   an engine::Operation<T> held by shared_ptr (Operation.h: worker jobs, scene loads, pack
//   openings, HTTP requests, downloads), which hands back its Result<T>
// A task that throws is logged and ends; an exception inside an awaited task reaches the
// awaiting task at its co_await. A stopped task is destroyed at its current wait, together
// with every task it awaits, so nothing after that wait ever runs (its awaiter never resumes).
//
// With g++ 12, a temporary that owns memory inside a co_await expression is destroyed twice
// (a lambda capturing a string or a shared_ptr by value, an awaiter holding one). Inside the
// expression capture by reference — the task's locals and parameters live as long as its
// wait — or make the awaiter a named local first:
//   co_await WaitUntil{[&] { return loaded; }};            // fine
//   WaitUntil ready{[state] { return state->done; }};      // a copy: name it
//   co_await ready;
// The same holds for a capturing lambda passed to a call inside the expression: start the
// work first, then await it:
//   auto hashing = workers.run("hash", [file] { return Crypto::md5HexOfFile(file); });
//   auto md5 = co_await hashing;
// A shared_ptr returned by a call, or a text built in the expression, is fine.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

struct TaskRecord;

enum class TaskWait { None, NextFrame, Seconds, Until, FixedStep, EndOfFrame };

namespace detail {

// What every task's promise carries: the record of the started task it runs in, the task
// that awaits it, and an exception it ended with.
struct TaskPromiseBase {
    TaskRecord* record = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    template <class U = T>
        requires std::is_convertible_v<U&&, T>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    void return_void() {}
};

void suspendTask(TaskRecord* record, std::coroutine_handle<> at, TaskWait wait, double seconds,
                 std::function<bool()> until, const char* waitingOn, std::string detail = {});

}  // namespace detail

template <class T = void>
class FrameTask {
public:
    struct promise_type : detail::TaskPromise<T> {
        FrameTask get_return_object() { return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    FrameTask() = default;
    explicit FrameTask(Handle h) : handle_(h) {}
    FrameTask(FrameTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    FrameTask& operator=(FrameTask&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    FrameTask(const FrameTask&) = delete;
    FrameTask& operator=(const FrameTask&) = delete;
    ~FrameTask() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

    // Awaiting a task from another task runs it as part of the awaiting one; co_await yields
    // what it returned (or passes on the exception it ended with).
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            child.promise().record = parent.promise().record;
            child.promise().continuation = parent;
            return child;
        }
        T await_resume() const {
            if (!child) throw std::logic_error("awaited an empty frame task");
            if (child.promise().error) std::rethrow_exception(child.promise().error);
            if constexpr (!std::is_void_v<T>) {
                if (!child.promise().value) throw std::logic_error("a frame task ended without its result");
                return std::move(*child.promise().value);
            }
        }
    };
    NestedAwaiter operator co_await() && noexcept { return NestedAwaiter{handle_}; }

private:
    Handle handle_;
};

// What the owner of a task can ask of it.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskRecord> record) : record_(std::move(record)) {}
    // True while the task has neither finished nor been stopped.
    bool running() const;
    const std::string& name() const;
    void stop();
    bool operator==(const TaskHandle& other) const { return !record_.owner_before(other.record_) && !other.record_.owner_before(record_); }
    std::shared_ptr<TaskRecord> record() const { return record_.lock(); }

private:
    std::weak_ptr<TaskRecord> record_;
};

// One running task: its coroutine, where it waits, and who owns it.
struct TaskRecord : std::enable_shared_from_this<TaskRecord> {
    std::coroutine_handle<> root;
    detail::TaskPromiseBase* rootPromise = nullptr;
    std::coroutine_handle<> resumePoint;
    std::string name;
    std::string ownerName;  // for log lines: "Class on \"object\""
    TaskWait wait = TaskWait::None;
    double deadline = 0.0;
    std::function<bool()> until;
    // What the task waits on, for the task listing: a kind ("seconds", "condition", an
    // operation's kind) and, where one is known, what it is ("GET http://...").
    const char* waitingOn = "";
    std::string waitDetail;
    std::uint64_t waitFrame = 0;  // frame in which the wait began
    int running = 0;              // nesting depth of resumes in progress
    bool finished = false;
    bool stopped = false;

    TaskRecord() = default;
    TaskRecord(const TaskRecord&) = delete;
    TaskRecord& operator=(const TaskRecord&) = delete;
    ~TaskRecord();

    bool active() const { return !finished && !stopped; }
    // Stops the task; its coroutine is destroyed now, or as soon as it suspends when it is
    // the one running.
    void stop();
    void destroyFrames();
    // "seconds", "condition", "GET http://..." and the like.
    std::string describeWait() const;
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        detail::suspendTask(h.promise().record, h, TaskWait::Seconds, seconds, {}, "seconds");
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        detail::suspendTask(h.promise().record, h, TaskWait::NextFrame, 0, {}, "next frame");
    }
    void await_resume() const noexcept {}
};

struct FixedStep {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        detail::suspendTask(h.promise().record, h, TaskWait::FixedStep, 0, {}, "fixed step");
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        detail::suspendTask(h.promise().record, h, TaskWait::EndOfFrame, 0, {}, "end of frame");
    }
    void await_resume() const noexcept {}
};

// The condition lives on the heap and moves into the task's wait when the task suspends (or
// is dropped once it tested true), so the awaiter itself is trivially destructible and
// survives being destroyed twice as a temporary (see above). A WaitUntil that is made and
// never awaited leaks its condition.
class WaitUntil {
public:
    WaitUntil(std::function<bool()> condition, const char* waitingOn = "condition")
        : condition_(new std::function<bool()>(std::move(condition))), waitingOn_(waitingOn) {}

    bool await_ready() const {
        if (!condition_) return true;
        bool ready = true;
        try {
            ready = !*condition_ || (*condition_)();
        } catch (...) {
            release();
            throw;
        }
        if (ready) release();
        return ready;
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        std::function<bool()> condition = condition_ ? std::move(*condition_) : std::function<bool()>();
        release();
        detail::suspendTask(h.promise().record, h, TaskWait::Until, 0, std::move(condition), waitingOn_);
    }
    void await_resume() const noexcept {}

private:
    void release() const {
        delete condition_;
        condition_ = nullptr;
    }
    mutable std::function<bool()>* condition_;
    const char* waitingOn_;
};
static_assert(std::is_trivially_destructible_v<WaitUntil>);

}  // namespace engine
