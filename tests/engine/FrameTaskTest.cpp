// Frame tasks: every kind of wait, nesting, names, and the stop rules tied to the owner.
#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#include "engine/core/AsyncOperation.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"
#include "engine/runtime/FrameTask.h"
#include "engine/runtime/MainThreadQueue.h"
#include "engine/runtime/Time.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

class Host : public Component {};

class FrameTaskTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        obj = SceneObject::create("Host");
        host = obj->addComponent<Host>();
    }
    SceneObject* obj = nullptr;
    Host* host = nullptr;
    std::vector<std::string> steps;
};

TEST_F(FrameTaskTest, EachWaitResumesAtItsFrame) {
    // Started before frame 1 (frameCount 0): NextFrame resumes in frame 1; 0.1 s at 0.02 s a
    // frame resumes in frame 5; WaitUntil tests its condition once a frame.
    bool flag = false;
    auto task = [&](std::string label, auto awaitable) -> FrameTask {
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
    steps.clear();
    eng().runFrames(3);
    flag = true;
    eng().runFrames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"fixed@1", "next@1", "end@1", "until@4", "secs@5"}));
}

TEST_F(FrameTaskTest, NestedTasksRunAsPartOfTheirParentAndPassErrorsUp) {
    auto child = [&]() -> FrameTask {
        steps.push_back("child");
        co_await NextFrame{};
        throw std::runtime_error("child failed");
    };
    auto parent = [&]() -> FrameTask {
        try {
            co_await child();
        } catch (const std::exception& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
        co_await NextFrame{};
        steps.push_back("parent done");
    };
    auto h = host->startTask("parent", parent());
    eng().runFrames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"child", "caught child failed", "parent done"}));
    EXPECT_FALSE(h.running());
}

TEST_F(FrameTaskTest, AnUncaughtErrorEndsTheTaskWithALogLine) {
    auto bad = []() -> FrameTask {
        co_await NextFrame{};
        throw std::runtime_error("kaput");
    };
    auto h = host->startTask("bad", bad());
    eng().runFrames(2);
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Task \"bad\" of Component on \"Host\" failed: kaput"));
}

TEST_F(FrameTaskTest, StoppedTasksNeverRunTheirContinuation) {
    // Stopped by name, by handle, all at once, by deactivation and by destruction: none
    // of them gets past its wait, and the locals of the coroutine are released.
    auto token = std::make_shared<int>(0);
    auto waiter = [&](std::string label, std::shared_ptr<int> keep) -> FrameTask {
        co_await WaitSeconds{0.05};
        steps.push_back(label);
        (void)keep;
    };
    auto a = host->startTask("a", waiter("a", token));
    host->startTask("b", waiter("b", token));
    host->startTask("b", waiter("b2", token));
    host->stopTask("b");
    host->stopTask(a);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(host->runningTaskCount(), 0u);

    host->startTask(waiter("deactivated", token));
    obj->setActive(false);
    obj->setActive(true);
    auto* other = SceneObject::create("Other");
    auto* otherHost = other->addComponent<Host>();
    auto survivor = otherHost->startTask(waiter("survivor", token));
    auto doomed = otherHost->startTask(waiter("destroyed", token));
    destroy(otherHost);
    eng().runFrames(5);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(survivor.running());
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(FrameTaskTest, ATaskCanDestroyItsOwnObject) {
    auto selfDestroy = [&]() -> FrameTask {
        co_await NextFrame{};
        destroy(obj);
        steps.push_back("still running until the next wait");
        co_await NextFrame{};
        steps.push_back("never");
    };
    host->startTask(selfDestroy());
    eng().runFrames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"still running until the next wait"}));
}

TEST_F(FrameTaskTest, InactiveOwnersCannotStartTasks) {
    obj->setActive(false);
    auto h = host->startTask([]() -> FrameTask { co_return; }());
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(log_.contains(LogLevel::Error, "is not active"));
}

TEST_F(FrameTaskTest, EngineOperationsAreAwaitable) {
    auto op = std::make_shared<AsyncOperation>("test op");
    auto task = [&]() -> FrameTask {
        co_await op;
        steps.push_back("done@" + std::to_string(Time::frameCount()));
    };
    host->startTask(task());
    eng().runFrames(2);
    op->finish();
    eng().runFrames(2);
    EXPECT_EQ(steps, (std::vector<std::string>{"done@3"}));
}

TEST_F(FrameTaskTest, VirtualTimeDrivers) {
    EXPECT_EQ(eng().frameTime(), 0.02);
    eng().runFor(1.0);
    EXPECT_EQ(Time::frameCount(), 50u);
    int n = 0;
    EXPECT_TRUE(eng().runUntil([&] { return ++n == 10; }, 5.0));
    EXPECT_FALSE(eng().runUntil([] { return false; }, 0.1));
    EXPECT_NEAR(Time::time(), 1.0 + 9 * 0.02 + 0.1, 1e-9);
}

TEST_F(FrameTaskTest, VirtualTimeWaitsForAPromisedResultRunFramesDoesNot) {
    // A worker promises a result and delivers it 40 ms of real time later.
    auto promise = eng().mainThread()->expectPost();
    bool delivered = false;
    std::thread worker([queue = eng().mainThread(), &delivered, promise]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        queue->post([&delivered] { delivered = true; });
        promise.reset();
    });
    promise.reset();
    const auto frame = Time::frameCount();
    eng().runFrames(3);
    EXPECT_EQ(Time::frameCount(), frame + 3);
    // Two seconds of virtual time would pass in no real time; with the promise out, each frame
    // waits for it, so the result arrives well within them.
    EXPECT_TRUE(eng().runUntil([&] { return delivered; }, 2.0));
    worker.join();
    EXPECT_EQ(eng().mainThread()->expectedPosts(), 0);
    const auto before = std::chrono::steady_clock::now();
    eng().runFor(1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << "nothing promised: no waiting";
}

TEST_F(FrameTaskTest, ConditionsWrittenInTheAwaitExpression) {
    // The shapes tasks use: a condition written in the co_await expression capturing by
    // reference (the task's locals live as long as its wait), and a named awaiter whose
    // condition owns a copy.
    int n = 0;
    auto task = [&](std::string label) -> FrameTask {
        co_await WaitUntil{[&n, &label] { return n > 2 && !label.empty(); }};
        steps.push_back(label);
        WaitUntil owned{[label] { return !label.empty(); }};
        co_await owned;  // true at once: no wait
        steps.push_back(label + " again");
    };
    host->startTask(task(std::string(64, 'x')));
    for (int i = 0; i < 5; ++i) {
        ++n;
        eng().runFrame();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{std::string(64, 'x'), std::string(64, 'x') + " again"}));
}

TEST_F(FrameTaskTest, QuittingStopsTheFrameLoop) {
    auto quitter = [&]() -> FrameTask {
        co_await WaitSeconds{0.1};
        eng().device().quit();
    };
    host->startTask(quitter());
    eng().runFor(10.0);
    EXPECT_TRUE(eng().quitRequested());
    EXPECT_EQ(Time::frameCount(), 5u);
}

}  // namespace
