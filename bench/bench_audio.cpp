// Sound mixing against real time: 16 sources playing for 60 s of app time through the OpenAL
// loopback renderer (the output --audio-out uses), frame by frame at 60 fps, with the samples
// handed to a sink that keeps nothing. The "x_realtime" counter is app seconds mixed per
// second of wall-clock time: how many times faster than real time the mix runs.
//
//   build/bench_audio
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Camera.h"

namespace {

constexpr int kSources = 16;
constexpr double kAppSeconds = 60;

// A mono clip of `seconds` at 44.1 kHz (resampled to the output's 48 kHz as it plays).
std::shared_ptr<engine::AudioClip> toneClip(int index, double seconds) {
    const int rate = 44100;
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.1f * static_cast<float>(std::sin(6.283185307179586 * (220.0 + 37.0 * index) * static_cast<double>(i) / rate));
    }
    auto clip = std::make_shared<engine::AudioClip>(1, rate, std::move(s));
    clip->name("tone" + std::to_string(index));
    return clip;
}

void mixFor60Seconds(benchmark::State& state, bool spatial) {
    engine::Log::consoleEnabled(false);
    engine::EngineOptions o;
    o.fps = 60;
    o.audio.output = engine::AudioOptions::Output::Loopback;
    std::size_t frames = 0;
    o.audio.sink = [&frames](std::span<const float> samples) { frames += samples.size() / 2; };
    engine::Engine eng(o);
    auto* cam = engine::SceneObject::create("Main Camera");
    cam->tag("MainCamera");
    cam->addComponent<engine::Camera>();
    std::vector<engine::AudioSource*> sources;
    for (int i = 0; i < kSources; ++i) {
        auto* s = engine::SceneObject::create("Source" + std::to_string(i))->addComponent<engine::AudioSource>();
        s->clip(toneClip(i, 1.5 + 0.1 * i));
        s->loop = true;
        s->spatialBlend = spatial ? 1.0f : 0.0f;
        s->minDistance = 1;
        s->maxDistance = 50;
        const double a = 6.283185307179586 * i / kSources;
        s->transform().position({static_cast<float>(5 * std::cos(a)), 0, static_cast<float>(5 * std::sin(a))});
        s->play();
        sources.push_back(s);
    }
    const int perRun = static_cast<int>(kAppSeconds * 60);
    for (auto _ : state) {
        for (int f = 0; f < perRun; ++f) {
            // The listener turns, so every source's mix changes every frame.
            cam->transform().localEulerAngles({0, static_cast<float>(f % 360), 0});
            eng.runFrame();
        }
    }
    for (auto* s : sources) {
        if (!s->isPlaying()) state.SkipWithError("a source stopped");
    }
    state.counters["x_realtime"] = benchmark::Counter(kAppSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_mixed"] = static_cast<double>(frames);
}

void BM_Mix16SourcesFor60sSpatial(benchmark::State& state) { mixFor60Seconds(state, true); }
void BM_Mix16SourcesFor60sFlat(benchmark::State& state) { mixFor60Seconds(state, false); }
BENCHMARK(BM_Mix16SourcesFor60sSpatial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mix16SourcesFor60sFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
