#pragma once
// A fresh engine for each test: virtual time at 50 frames per second (each frame exactly
// 0.02 s, one fixed step), a scratch writable folder, and the built-in resources of the test
// (a temporary folder the test fills).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("ostrel-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "builtin/Scenes");
        std::filesystem::create_directories(root_ / "writable");
        engine::EngineOptions o;
        o.fps = 50;
        o.builtinDir = root_ / "builtin";
        o.writableDir = root_ / "writable";
        options_ = o;
        engine_ = std::make_unique<engine::Engine>(o);
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(root_);
    }

    // Writes a built-in resource file.
    void writeBuiltin(const std::string& path, const std::string& text) {
        auto p = root_ / "builtin" / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Restarts the engine (after writing a build list, for example).
    void restartEngine() {
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>(options_);
    }

    engine::Engine& eng() { return *engine_; }

    std::filesystem::path root_;
    engine::EngineOptions options_;
    std::unique_ptr<engine::Engine> engine_;
    engine::LogCapture log_;
};

}  // namespace enginetest
