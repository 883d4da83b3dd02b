// Log lines, placeholders, sinks and the console switch.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Log.h"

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
