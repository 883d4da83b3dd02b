// Test entry point shared by every layer's test executable: the console log stays quiet
// (tests read log lines through captures) unless OSTREL_TEST_LOG is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::Log::consoleEnabled(std::getenv("OSTREL_TEST_LOG") != nullptr);
    return RUN_ALL_TESTS();
}
