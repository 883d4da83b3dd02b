// Frame tasks: every kind of wait, nesting, names, and the stop rules tied to the owner.
#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <thread>

#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/core/FrameTask.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Operation.h"
#include "engine/core/Result.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"
#include "engine/core/Workers.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

// Runs coroutine tasks, awaitable operations and worker jobs inside a test engine and checks in
// which frame, on which thread and with what result each one continues. The fixtures create an
// object with one component, which owns the tasks. A test starts its tasks, advances frames by
// hand, and then compares the strings or flags the coroutines left behind. Time is virtual, 0.02 s
// a frame, so the expected frame numbers can be worked out from the waits. The later tests bring
// in real threads, whose results reach the test through frames run on the main thread.
class Host : public Component {};

class FrameTaskTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        obj = SceneObject::create("Host");
        host = obj->addComponent<Host>();
    }
    // Created anew for each test. Deactivating or destroying it also ends the tasks of `host`,
    // which several tests rely on.
    SceneObject* obj = nullptr;
    Host* host = nullptr;
    // Coroutines append here through a reference, so both the entries and their order are what the
    // tests compare.
    std::vector<std::string> steps;
};

TEST_F(FrameTaskTest, EachWaitResumesAtItsFrame) {
    // Started before frame 1 (frameCount 0): NextFrame resumes in frame 1; 0.1 s at 0.02 s a
    // frame resumes in frame 5; WaitUntil tests its condition once a frame.
    bool flag = false;
    // The captures live in this lambda object and not in the coroutine, so `task` has to outlive
    // every coroutine it starts. `label` and `awaitable` are parameters, which the coroutine keeps
    // as its own copies across the wait.
    auto task = [&](std::string label, auto awaitable) -> FrameTask<> {
        steps.push_back(label + ":start");
        co_await awaitable;
        steps.push_back(label + "@" + std::to_string(Time::frameCount()));
    };
    host->startTask(task("next", NextFrame{}));
    host->startTask(task("secs", WaitSeconds{0.1}));
    host->startTask(task("until", WaitUntil{[&] { return flag; }}));
    host->startTask(task("fixed", FixedStep{}));
    host->startTask(task("end", EndOfFrame{}));
    host->startTask(task("ready", WaitUntil{[] { return true; }}));
    EXPECT_EQ(steps, (std::vector<std::string>{"next:start", "secs:start", "until:start", "fixed:start", "end:start",
                                               "ready:start", "ready@0"}))
        << "a task runs at once up to its first wait; a true condition does not wait";
    // Drops the start entries, so the next comparison holds just the resumptions.
    steps.clear();
    // Frames 1 to 3 run with the flag false and frames 4 to 6 with it true, which puts the "until"
    // task in frame 4. The 0.1 s wait ends in frame 5, as 0.1 / 0.02 = 5.
    eng().runFrames(3);
    flag = true;
    eng().runFrames(3);
    // Frame 1 resumes three tasks in the order fixed, next, end, although they were started as
    // next, fixed, end: the kind of wait decides the place within a frame, not the order of
    // starting.
    EXPECT_EQ(steps, (std::vector<std::string>{"fixed@1", "next@1", "end@1", "until@4", "secs@5"}));
}

TEST_F(FrameTaskTest, NestedTasksRunAsPartOfTheirParentAndPassErrorsUp) {
    auto child = [&]() -> FrameTask<> {
        steps.push_back("child");
        // The child's wait suspends the parent too, so the throw below happens in frame 1, while
        // the scheduler is resuming the task.
        co_await NextFrame{};
        throw std::runtime_error("child failed");
    };
    auto parent = [&]() -> FrameTask<> {
        try {
            // The child's exception comes out of this expression, so an ordinary try block around
            // the await catches it.
            co_await child();
        } catch (const std::exception& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
        // A second wait after the catch shows that the parent is still a working task. It resumes
        // in frame 2, inside the three frames run below.
        co_await NextFrame{};
        steps.push_back("parent done");
    };
    auto h = host->startTask("parent", parent());
    eng().runFrames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"child", "caught child failed", "parent done"}));
    EXPECT_FALSE(h.running());
}

TEST_F(FrameTaskTest, AnUncaughtErrorEndsTheTaskWithALogLine) {
    auto bad = []() -> FrameTask<> {
        // Without this wait the throw would happen inside startTask, since a task runs at once up
        // to its first wait.
        co_await NextFrame{};
        throw std::runtime_error("kaput");
    };
    auto h = host->startTask("bad", bad());
    eng().runFrames(2);
    EXPECT_FALSE(h.running());
    // The line gives the task's name, the owner's type and the object's name. The type reads
    // Component although the owner is the Host subclass.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Task \"bad\" of Component on \"Host\" failed: kaput"));
}

TEST_F(FrameTaskTest, StoppedTasksNeverRunTheirContinuation) {
    // Stopped by name, by handle, all at once, by deactivation and by destruction: none
    // of them gets past its wait, and the locals of the coroutine are released.
    auto token = std::make_shared<int>(0);
    // `keep` is a parameter, so each suspended coroutine holds one reference to the token. A use
    // count of 1 therefore means that every coroutine has been destroyed, not merely left
    // suspended.
    auto waiter = [&](std::string label, std::shared_ptr<int> keep) -> FrameTask<> {
        co_await WaitSeconds{0.05};
        steps.push_back(label);
        (void)keep;
    };
    auto a = host->startTask("a", waiter("a", token));
    host->startTask("b", waiter("b", token));
    // A second task under the same name. One stop by name has to end both, or the use count below
    // would stay above 1.
    host->startTask("b", waiter("b2", token));
    host->stopTask("b");
    host->stopTask(a);
    // Three waiting tasks had raised the count to 4. It is back at 1 before any frame runs, so
    // stopping releases the locals at once.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(host->runningTaskCount(), 0u);

    host->startTask(waiter("deactivated", token));
    obj->setActive(false);
    // Activating the object again does not bring the task back: its label never shows up in
    // `steps`.
    obj->setActive(true);
    auto* other = SceneObject::create("Other");
    auto* otherHost = other->addComponent<Host>();
    // Despite its label this task has the same owner as the next one, so it ends with that owner
    // and its handle reports it as not running.
    auto survivor = otherHost->startTask(waiter("survivor", token));
    auto doomed = otherHost->startTask(waiter("destroyed", token));
    // Destroys the component alone; the object it sat on stays.
    destroy(otherHost);
    // The waits of 0.05 s would be over by frame 3, so five frames give a task that was not really
    // stopped the time to record its label.
    eng().runFrames(5);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(survivor.running());
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(FrameTaskTest, ATaskCanDestroyItsOwnObject) {
    auto selfDestroy = [&]() -> FrameTask<> {
        co_await NextFrame{};
        // Destroying the owner does not cut off the coroutine that is running. The body goes on to
        // its next co_await and is not resumed from there.
        destroy(obj);
        steps.push_back("still running until the next wait");
        co_await NextFrame{};
        steps.push_back("never");
    };
    host->startTask(selfDestroy());
    // Frame 1 runs the destroy call; frames 2 and 3 are there to catch a wrong resumption.
    eng().runFrames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"still running until the next wait"}));
}

TEST_F(FrameTaskTest, InactiveOwnersCannotStartTasks) {
    obj->setActive(false);
    // The body would finish at once even if it were allowed to start, so the handle alone cannot
    // tell a refusal from a completed task. The log line checked below does.
    auto h = host->startTask([]() -> FrameTask<> { co_return; }());
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(log_.contains(LogLevel::Error, "is not active"));
}

TEST_F(FrameTaskTest, EngineOperationsAreAwaitable) {
    auto op = std::make_shared<Operation<>>("test op");
    auto task = [&]() -> FrameTask<> {
        const Status done = co_await op;
        steps.push_back((done ? "done@" : "failed@") + std::to_string(Time::frameCount()));
    };
    host->startTask(task());
    eng().runFrames(2);
    // Finishing between frames does not resume the task inside this call. It resumes in the next
    // frame, hence "done@3" after two frames; a resumption inside finish would have read 2.
    op->finish({});
    eng().runFrames(2);
    EXPECT_EQ(steps, (std::vector<std::string>{"done@3"}));
}

// Every operation ends the same way: a completion that carries its outcome, and an await that
// yields it as a Result (the value moves to the task that awaits it).
TEST_F(FrameTaskTest, AnOperationsAwaitAndCompletionCarryItsOutcome) {
    struct Case {
        const char* name;
        Result<std::string> outcome;
        std::string awaited;  // what the first await yields ("error: ..." for an error)
        std::string again;    // what a second await yields
    };
    const Case cases[] = {
        {"value", std::string("cards.json"), "cards.json", "error: answer: its result was already taken"},
        {"error", Error("answer", "HTTP 404 Not Found"), "error: answer: HTTP 404 Not Found",
         "error: answer: HTTP 404 Not Found"},
    };
    // Turns a value or an error into one string, so the table can state both kinds of outcome in
    // the same form.
    auto show = [](const Result<std::string>& r) { return r ? *r : "error: " + r.error().text(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own operation, since an operation ends once and keeps that outcome.
        auto op = std::make_shared<Operation<std::string>>("answer");
        std::vector<std::string> seen;
        // The completion runs before the awaiting task resumes, so its entry comes first in
        // `seen`. Reading result() here does not take the value: the first await still receives
        // it.
        op->completed.add([&](Operation<std::string>& done) {
            seen.push_back(done.succeeded() ? "completed with " + done.result() : "completed: " + done.failure());
        });
        auto task = [&]() -> FrameTask<> {
            Result<std::string> first = co_await op;
            seen.push_back(show(first));
            // Awaiting an operation that has already ended needs no further frame; the single
            // frame run below produces all three entries. A taken value turns into an error here,
            // while an error can be read again.
            Result<std::string> second = co_await op;
            seen.push_back(show(second));
        };
        host->startTask(task());
        EXPECT_EQ(op->progress(), 0.0f);
        op->progress(0.4);
        EXPECT_FLOAT_EQ(op->progress(), 0.4f);
        op->finish(c.outcome);
        // Ignored, because the operation has already ended. Were it accepted, the "value" case
        // would report a failure.
        op->finish(Error("answer", "only the first end counts"));
        eng().runFrames(1);
        // Progress reads 1 once the operation is over, for a failure as well as for a success.
        EXPECT_EQ(op->progress(), 1.0f);
        EXPECT_EQ(op->failed(), !c.outcome.ok());
        const std::string completion =
            c.outcome ? "completed with " + *c.outcome : "completed: " + c.outcome.error().text();
        EXPECT_EQ(seen, (std::vector<std::string>{completion, c.awaited, c.again}));
    }
}

TEST_F(FrameTaskTest, VirtualTimeDrivers) {
    EXPECT_EQ(eng().frameTime(), 0.02);
    // 1.0 s at 0.02 s a frame makes 50 frames.
    eng().runFor(1.0);
    EXPECT_EQ(Time::frameCount(), 50u);
    int n = 0;
    // The condition is tested before the first frame, so ten tests take nine frames. That is the 9
    // * 0.02 in the sum below.
    EXPECT_TRUE(eng().runUntil([&] { return ++n == 10; }, 5.0));
    EXPECT_FALSE(eng().runUntil([] { return false; }, 0.1));
    // 1.0 s, then 0.18 s for the nine frames, then the full 0.1 s limit of the condition that
    // never holds: 1.28 s.
    EXPECT_NEAR(Time::time(), 1.0 + 9 * 0.02 + 0.1, 1e-9);
}

TEST_F(FrameTaskTest, AFrameOnVirtualTimeBeginsOnceTheMachinesPromisedResultsAreIn) {
    // A worker promises a result and delivers it 40 ms of real time later: the next frame
    // waits for it, however busy the machine.
    auto promise = eng().mainThread()->expectPost();
    bool delivered = false;
    // The worker holds its own copies of the queue pointer and of the promise. The lambda is
    // mutable because it resets its copy.
    std::thread worker([queue = eng().mainThread(), &delivered, promise]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // The post has to come before the reset. With the promise released first, the frame could
        // begin before the result was in the queue.
        queue->post([&delivered] { delivered = true; });
        promise.reset();
    });
    // Gives up the test's copy, so that the worker's copy alone decides how long the next frame
    // waits.
    promise.reset();
    const auto frame = Time::frameCount();
    eng().runFrames(1);
    EXPECT_TRUE(delivered) << "the first frame after the promise delivers it";
    EXPECT_EQ(Time::frameCount(), frame + 1);
    // A std::thread must be joined before it is destroyed, or the program terminates.
    worker.join();
    EXPECT_EQ(eng().mainThread()->expectedPosts(), 0);
    const auto before = std::chrono::steady_clock::now();
    eng().runFor(1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "nothing promised: no waiting";

    // A network peer's answer that never comes does not stop app time.
    auto remote = eng().mainThread()->expectPost(Promised::Remote);
    const auto start = std::chrono::steady_clock::now();
    eng().runFor(1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Remote promises are counted separately. This one is still open after a whole second of app
    // time, which shows that frames do not wait for it.
    EXPECT_EQ(eng().mainThread()->expectedPosts(Promised::Remote), 1);
    remote.reset();
}

TEST_F(FrameTaskTest, ResultsBegunTogetherArriveInOneFrame) {
    // Two jobs begun in one frame: one answers at once, the other a few milliseconds later
    // (as two small reads on a device both would within a frame).
    auto quick = eng().workers().run("quick", [] { return 1; });
    auto slower = eng().workers().run("slower", [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        return 2;
    });
    const auto frame = Time::frameCount();
    // Stops after the first frame that delivers the quick job, so the slower one can be done by
    // then only if it arrived in that same frame.
    ASSERT_TRUE(eng().runUntil([&] { return quick->isDone(); }, 1.0));
    EXPECT_TRUE(slower->isDone()) << "the frame that delivered one delivered both";
    EXPECT_EQ(Time::frameCount(), frame + 1);
}

TEST_F(FrameTaskTest, ConditionsWrittenInTheAwaitExpression) {
    // The shapes tasks use: a condition written in the co_await expression capturing by
    // reference (the task's locals live as long as its wait), and a named awaiter whose
    // condition owns a copy.
    int n = 0;
    // `label` is a parameter kept in the coroutine, so the condition below can refer to it for as
    // long as the wait lasts.
    auto task = [&](std::string label) -> FrameTask<> {
        co_await WaitUntil{[&n, &label] { return n > 2 && !label.empty(); }};
        steps.push_back(label);
        WaitUntil owned{[label] { return !label.empty(); }};
        co_await owned;  // true at once: no wait
        steps.push_back(label + " again");
    };
    // A string of 64 characters is too long for the small-string buffers of the common standard
    // libraries, so its text lives on the heap, where reading a string that is gone shows up more
    // readily.
    host->startTask(task(std::string(64, 'x')));
    for (int i = 0; i < 5; ++i) {
        // Raised before each frame, so the condition n > 2 first holds in the third frame. The two
        // left over would reveal a repeated resumption.
        ++n;
        eng().runFrame();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{std::string(64, 'x'), std::string(64, 'x') + " again"}));
}

TEST_F(FrameTaskTest, QuittingStopsTheFrameLoop) {
    auto quitter = [&]() -> FrameTask<> {
        co_await WaitSeconds{0.1};
        eng().device().quit();
    };
    host->startTask(quitter());
    // Ten seconds would be 500 frames. The quit falls in frame 5 (0.1 / 0.02), and the loop ends
    // there.
    eng().runFor(10.0);
    EXPECT_TRUE(eng().quitRequested());
    EXPECT_EQ(Time::frameCount(), 5u);
}

}  // namespace

// ---- Tasks that produce a result ----

namespace {

class ResultHost : public Component {};

class FrameTaskResultTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host = SceneObject::create("Host")->addComponent<ResultHost>();
    }
    ResultHost* host = nullptr;
};

// Takes one frame per round and then returns ten times the count, so 2 gives 20 after two frames.
// With 0 it would return 0 without waiting.
FrameTask<int> countFrames(int n) {
    for (int i = 0; i < n; ++i) co_await NextFrame{};
    co_return n * 10;
}

// The key is taken by value because it is read after the wait, when a caller's temporary might be
// gone. A missing key comes back as an error inside the Result, not as an exception.
FrameTask<Result<std::string>> lookUp(std::string key) {
    co_await NextFrame{};
    if (key.empty()) co_return Error("lookUp", "no key");
    co_return "value of " + key;
}

}  // namespace

TEST_F(FrameTaskResultTest, AwaitingATaskYieldsWhatItReturned) {
    std::vector<std::string> got;
    auto parent = [&]() -> FrameTask<> {
        // The parent goes on in the same frame in which the child returns, so the entry reads
        // "20@2" and not "20@3".
        int frames = co_await countFrames(2);
        got.push_back(std::to_string(frames) + "@" + std::to_string(Time::frameCount()));
        auto found = co_await lookUp("a");
        got.push_back(found ? *found : found.error().text());
        auto missing = co_await lookUp("");
        got.push_back(missing ? *missing : missing.error().text());
    };
    host->startTask(parent());
    eng().runFrames(5);
    EXPECT_EQ(got, (std::vector<std::string>{"20@2", "value of a", "lookUp: no key"}));
}

TEST_F(FrameTaskResultTest, AStoppedTaskNeverResumesItsAwaiterAndListsWhatItWaitsOn) {
    bool resumed = false;
    auto parent = [&]() -> FrameTask<> {
        int n = co_await countFrames(100);
        resumed = n > 0;
    };
    auto handle = host->startTask("counting", parent());
    eng().runFrames(2);
    // Parent and child are both suspended, yet there is one entry. It has the name given at the
    // start and the wait of the innermost task.
    auto waiting = eng().tasks().waiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].name, "counting");
    EXPECT_NE(waiting[0].owner.find("\"Host\""), std::string::npos) << waiting[0].owner;
    EXPECT_EQ(waiting[0].waitingOn, "next frame");
    handle.stop();
    // Longer than the 100 frames the child would have needed, so a task that was still alive would
    // have set the flag.
    eng().runFrames(200);
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(eng().tasks().waiting().empty());
}

// ---- The workers ----

TEST_F(FrameTaskResultTest, WorkersRunJobsOffTheMainThreadAndDeliverOnIt) {
    const auto mainThread = std::this_thread::get_id();
    // Plain variables are enough: the test reads them after the operation is done, and so after
    // the worker's result was handed over.
    std::thread::id ranOn, deliveredOn;
    auto op = eng().workers().run("square", [&ranOn](const WorkContext& context) {
        ranOn = std::this_thread::get_id();
        context.progress(0.5);
        return 7 * 7;
    });
    op->completed.add([&](Work<int>&) { deliveredOn = std::this_thread::get_id(); });
    // Holds even if the worker has already finished, since delivery takes a frame and none has run
    // yet.
    EXPECT_FALSE(op->isDone()) << "the result comes in a later frame";
    ASSERT_TRUE(eng().runUntil([&] { return op->isDone(); }, 10));
    EXPECT_NE(ranOn, mainThread);
    EXPECT_EQ(deliveredOn, mainThread);
    EXPECT_EQ(op->result(), 49);
    EXPECT_EQ(op->progress(), 1.0f);
}

TEST_F(FrameTaskResultTest, ATaskAwaitsAWorkerResultAsAResult) {
    std::vector<std::string> got;
    auto task = [&]() -> FrameTask<> {
        Result<std::string> text = co_await eng().workers().run("text", [] { return std::string("done"); });
        got.push_back(*text);
        Status nothing = co_await eng().workers().run("nothing", [] {});
        got.push_back(nothing ? "void job" : nothing.error().text());
        // A job that throws, and one that returns an error itself: the same shape.
        Result<int> broken = co_await eng().workers().run("broken", []() -> int { throw std::runtime_error("disk on fire"); });
        // An exception's text arrives without a prefix, while an Error built with a place reads
        // "f.bin: not there".
        got.push_back(broken.error().text());
        // A job that returns a Result is not wrapped a second time: the await yields Result<int>,
        // as it does for a job returning a plain int.
        Result<int> refused = co_await eng().workers().run("refused", []() -> Result<int> { return Error("f.bin", "not there"); });
        got.push_back(refused.error().text());
        Status failed = co_await eng().workers().run("status", []() -> Status { return Error::because("no room"); });
        got.push_back(failed.error().text());
    };
    host->startTask(task());
    ASSERT_TRUE(eng().runUntil([&] { return got.size() == 5; }, 10));
    EXPECT_EQ(got, (std::vector<std::string>{"done", "void job", "disk on fire", "f.bin: not there", "no room"}));
}

TEST_F(FrameTaskResultTest, APromiseSettledOnAnyThreadCompletesItsWorkOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    auto [answered, promise] = eng().workers().promise<std::string>("answer");
    std::thread::id deliveredOn;
    answered->completed.add([&](Work<std::string>&) { deliveredOn = std::this_thread::get_id(); });
    std::vector<std::string> got;
    // The operation is passed as a parameter, so the coroutine holds its own reference to it while
    // it waits.
    auto task = [&](std::shared_ptr<Work<std::string>> op) -> FrameTask<> {
        Result<std::string> answer = co_await op;
        got.push_back(answer.valueOr("failed"));
    };
    host->startTask(task(answered));
    std::thread([p = promise] {
        p.resolve(std::string("from a thread"));
        p.resolve(std::string("ignored: only the first counts"));
    }).join();
    // The thread has been joined, so both resolve calls were made before the first frame. The
    // second still does not replace the first.
    ASSERT_TRUE(eng().runUntil([&] { return !got.empty(); }, 10));
    EXPECT_EQ(got, std::vector<std::string>{"from a thread"});
    EXPECT_EQ(deliveredOn, mainThread);

    // A promise whose last copy goes unsettled fails its work.
    auto [abandoned, dropped] = eng().workers().promise<int>("never");
    { auto gone = std::move(dropped); }
    ASSERT_TRUE(eng().runUntil([&work = abandoned] { return work->isDone(); }, 10));
    EXPECT_TRUE(abandoned->failed());
    EXPECT_NE(abandoned->failure().find("abandoned"), std::string::npos) << abandoned->failure();
}

TEST_F(FrameTaskResultTest, DroppingAWorkAsksItsJobToStopAndDeliversNothing) {
    std::atomic<bool> sawStop{false};
    std::atomic<bool> started{false};
    // Not atomic, unlike the two flags above: completions run on the main thread, while the job
    // sets the others on a worker.
    bool delivered = false;
    {
        auto op = eng().workers().run("long", [&](const WorkContext& context) {
            started = true;
            while (!context.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = true;
            return 1;
        });
        op->completed.add([&](Work<int>&) { delivered = true; });
        while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The job refers to locals of this test, so the test waits until the job has seen the stop
    // request before it goes on.
    ASSERT_TRUE(eng().runUntil([&] { return sawStop.load(); }, 10));
    eng().runFrames(3);
    EXPECT_FALSE(delivered);
}

// A job run to its end is not dropped with its operation (a write that must not be lost): it
// runs, also when the workers shut down before it started, and delivers nothing.
TEST_F(FrameTaskResultTest, AJobRunToItsEndOutlivesItsOperationAndTheShutdown) {
    // Held by the test as well, so its size can still be read after the workers are gone.
    auto queue = std::make_shared<MainThreadQueue>();
    // The two jobs add different amounts so that the total tells them apart: 1 means only the kept
    // job ran, 101 both, 0 neither.
    std::atomic<int> ran{0};
    {
        // With a single thread, the blocker keeps the other two jobs waiting in line until the
        // shutdown asks it to stop.
        Workers workers(queue, 1);
        auto blocker = workers.run("blocker", [](const WorkContext& context) {
            while (!context.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        auto kept = workers.runToEnd("kept", [&] { ++ran; });
        auto dropped = workers.run("dropped", [&] { ran += 100; });
        kept.reset();
        dropped.reset();
        workers.shutdown();  // "kept" is still queued behind the blocker (or the blocker too)
    }
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(queue->size(), 0u) << "nothing is delivered for an operation nobody holds";
}
