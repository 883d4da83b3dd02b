// Frame cost of the engine core: one frame of 2,000 active objects, and one frame resuming
// 1,000 waiting tasks.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/runtime/Engine.h"
#include "engine/core/FrameTask.h"

namespace {

class Spinner : public engine::Component {
public:
    float angle = 0;

protected:
    // Changes the rotation on every frame, so each object brings a transform write as well as the
    // call itself.
    void onFrame() override {
        angle += 1.0f;
        transform().localEulerAngles({0, angle, 0});
    }
};

void BM_FrameOf2000ActiveObjects(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    engine::Engine eng;
    for (int i = 0; i < 2000; ++i) {
        auto* o = engine::SceneObject::create("Object" + std::to_string(i));
        o->addComponent<Spinner>();
    }
    // One frame runs before the timing, to keep the objects' first-frame work out of the result.
    eng.runFrame();
    for (auto _ : state) eng.runFrame();
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FrameOf2000ActiveObjects);

class Waiter : public engine::Component {};

// Adds one to the counter after each resume and never finishes, so the number of waiting tasks
// stays constant. The counter must outlive every frame that can resume the task.
engine::FrameTask<> waitForever(long* counter) {
    for (;;) {
        co_await engine::NextFrame{};
        ++*counter;
    }
}

void BM_FrameResuming1000Tasks(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    engine::Engine eng;
    long resumed = 0;
    auto* o = engine::SceneObject::create("Tasks");
    auto* w = o->addComponent<Waiter>();
    for (int i = 0; i < 1000; ++i) w->startTask(waitForever(&resumed));
    eng.runFrame();
    for (auto _ : state) eng.runFrame();
    // Counts the resumes that really happened, not an assumed 1,000 per iteration.
    state.SetItemsProcessed(resumed);
}
BENCHMARK(BM_FrameResuming1000Tasks);

}  // namespace

BENCHMARK_MAIN();
