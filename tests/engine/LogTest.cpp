// Log lines, placeholders, sinks and the console switch, and where sinks are called while an
// engine runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Workers.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

TEST(LogTest, PlaceholdersSinksAndTheConsoleSwitch) {
    // Declared before the first line is logged, because the full list of texts is compared below.
    LogCapture capture;
    Log::Info("Download{0}%", 18);
    Log::Error("{0}++++++{1}++++++++{2}", 2, 4, 0.5);
    Log::Warning("{1} before {0}", "a", "b");
    Log::Info("bad {0} {1} placeholder", 1);  // too few arguments: the line is kept whole
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Download18%", "2++++++4++++++++0.5", "b before a",
                                                         "bad {0} {1} placeholder 1"}));
    // The level has to match as well as the text: the same "++++" is not found under Info.
    EXPECT_TRUE(capture.contains(LogLevel::Error, "++++"));
    EXPECT_FALSE(capture.contains(LogLevel::Info, "++++"));

    // The switch is shared by the whole process, so its old value is put back afterwards.
    bool console = Log::consoleEnabled();
    Log::consoleEnabled(false);
    Log::Info("still captured");
    EXPECT_TRUE(capture.contains("still captured"));
    Log::consoleEnabled(console);

    // Lines from worker threads arrive whole.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 100; ++i) Log::Info("worker {0} line {1}", t, i);
        });
    }
    // Joining first makes sure that all 4 * 100 lines are logged before they are counted.
    for (auto& w : workers) w.join();
    EXPECT_EQ(capture.count("worker "), 400u);
}

namespace {

class LogDeliveryTest : public enginetest::EngineTest {};

// While an engine runs, a line logged on another thread reaches the sinks on the main thread,
// before whatever that thread handed over after it; the console has it at once.
TEST_F(LogDeliveryTest, SinksGetWorkerLinesOnTheMainThreadBeforeTheWorkersResult) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> seen;
    bool allOnMain = true;
    const auto token = Log::addSink([&](LogLevel, const std::string& text) {
        allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
        seen.push_back(text);
    });
    auto job = eng().workers().run("logging job", [] {
        Log::Info("from the worker");
        return 1;
    });
    job->completed.add([&](Operation<int>&) { seen.push_back("result"); });
    Log::Info("from the main thread");
    ASSERT_TRUE(eng().runUntil([&] { return job->isDone(); }, 10));
    EXPECT_EQ(seen, (std::vector<std::string>{"from the main thread", "from the worker", "result"}));
    EXPECT_TRUE(allOnMain);

    // Lines still on their way when the engine ends reach the sinks then, on this thread.
    std::atomic<bool> logged{false};
    auto last = eng().workers().run("last words", [&] {
        Log::Info("just before the end");
        logged = true;
    });
    while (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine_.reset();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "just before the end"), seen.end());
    EXPECT_TRUE(allOnMain);
    Log::removeSink(token);
}

}  // namespace
