#pragma once
// A fresh engine for each test: virtual time at 50 frames per second (each frame exactly
// 0.02 s, one fixed step), a scratch writable folder, and the built-in resources of the test
// (a temporary folder the test fills).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <glm/glm.hpp>

#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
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

    // Runs frames until `done` holds, pausing `pause` of real time after each so that worker
    // threads and real peers can answer; at most `maxFrames`. Whether `done` holds. The
    // bound is generous, never a measure of speed.
    bool pump(const std::function<bool()>& done, int maxFrames = 60000,
              std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            eng().runFrame();
            std::this_thread::sleep_for(pause);
        }
        return done();
    }

    // The active object at `path` ("Root/Child/..."), or nullptr.
    engine::SceneObject* find(const std::string& path) {
        const std::string first = path.substr(0, path.find('/'));
        engine::SceneObject* o = eng().world().findActiveObject(first);
        if (o && first != path) {
            engine::Transform* t = o->transform().find(path.substr(first.size() + 1));
            o = t ? &t->sceneObject() : nullptr;
        }
        return o;
    }
    // The centre of a UI object's rectangle, in screen pixels.
    static glm::vec2 centreOf(engine::SceneObject* o) {
        glm::vec3 c[4];
        o->rectTransform()->getWorldCorners(c);
        return (glm::vec2(c[0]) + glm::vec2(c[2])) * 0.5f;
    }
    // A press and release on the centre of an active UI node, as a finger would, then two
    // frames for the tap to be handled.
    void tap(const std::string& path) {
        engine::SceneObject* o = find(path);
        ASSERT_TRUE(o && o->activeInHierarchy()) << path;
        const glm::vec2 centre = centreOf(o);
        eng().input().injectPointer(engine::PointerAction::Down, centre);
        eng().input().injectPointer(engine::PointerAction::Up, centre);
        eng().runFrames(2);
    }

    std::filesystem::path root_;
    engine::EngineOptions options_;
    std::unique_ptr<engine::Engine> engine_;
    engine::LogCapture log_;
};

}  // namespace enginetest
