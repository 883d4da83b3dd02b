// The app's real launch on the demo content, as the executable makes it (ostrel-ar on virtual
// time at 60 fps, each frame waiting for a result a worker has promised): the frames from the
// first frame to "Scene loaded: MainScene", against the goal of 15 frames for a second launch.
//
//   BM_FirstLaunchToMainScene    a fresh writable folder with the consent given: the content
//                                update installs the base set, then the loading.
//   BM_SecondLaunchToMainScene   the same folder again (every launch after the first is one).
// Reported: the launch's wall time (the benchmark's time), the frames to the main scene, the
// frames of them the content update took (to its last version check), and frames / 15.
//
//   ninja -C BUILD bench_launch ostrel-ar demo-content && BUILD/bench_launch
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "engine/core/Numbers.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoalFrames = 15;

struct Launch {
    bool ok = false;
    double frames = 0;
    std::string out;
};

// Runs ostrel-ar on the demo content until the last line of `script` has been logged; the
// frames it ran (the executable prints them when its script is done).
Launch launch(const fs::path& writable, const std::string& script) {
    const fs::path file = writable.parent_path() / "launch.txt";
    {
        std::ofstream(file) << script;
    }
    const std::string cmd = std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --builtin " OSTREL_SOURCE_DIR
                            "/data/builtin --writable " + writable.string() + " --script " + file.string() + " 2>&1";
    Launch l;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return l;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) l.out += buf.data();
    const int status = pclose(p);
    std::smatch m;
    static const std::regex done(R"(script done after (\d+) frames)");
    if (status == 0 && std::regex_search(l.out, m, done)) {
        l.ok = true;
        l.frames = engine::parseNumber<double>(m[1].str()).valueOr(0.0);
    }
    return l;
}

const char* const kToMainScene = "until-log Scene loaded: MainScene 60\n";
// The update checks versions, installs the base set, and checks again.
const char* const kToUpdateEnd = "until-log 版本更新完成 60\nuntil-log 版本检查完成 60\n";

struct Folder {
    fs::path root = fs::temp_directory_path() / ("ostrel-bench-launch-" + std::to_string(::getpid()));
    fs::path writable = root / "writable";
    Folder() { fresh(); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void fresh() {
        std::error_code ec;
        fs::remove_all(writable, ec);
        fs::create_directories(writable);
        std::ofstream(writable / "settings.json") << R"({"data": {"int": 1}})";
    }
};

void report(benchmark::State& state, double frames, double updateFrames, std::int64_t runs) {
    if (runs == 0) return;
    state.counters["frames"] = frames / static_cast<double>(runs);
    state.counters["update_frames"] = updateFrames / static_cast<double>(runs);
    state.counters["frames_per_goal"] = frames / static_cast<double>(runs) / kGoalFrames;
}

// Each iteration: a launch to the update's end (untimed, for its frame count), then the timed
// launch to the main scene; with `fresh`, each of them on a fresh writable folder.
void measureLaunches(benchmark::State& state, Folder& folder, bool fresh) {
    double frames = 0, updateFrames = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh) folder.fresh();
        Launch update = launch(folder.writable, kToUpdateEnd);
        if (fresh) folder.fresh();
        state.ResumeTiming();
        Launch l = launch(folder.writable, kToMainScene);
        if (!l.ok || !update.ok) {
            state.SkipWithError(("the launch did not reach the main scene: " + l.out + update.out).c_str());
            return;
        }
        frames += l.frames;
        updateFrames += update.frames;
        ++runs;
    }
    report(state, frames, updateFrames, runs);
}

void BM_FirstLaunchToMainScene(benchmark::State& state) {
    Folder folder;
    measureLaunches(state, folder, true);
}
BENCHMARK(BM_FirstLaunchToMainScene)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondLaunchToMainScene(benchmark::State& state) {
    Folder folder;
    if (!launch(folder.writable, kToMainScene).ok) {
        state.SkipWithError("the first launch did not reach the main scene");
        return;
    }
    measureLaunches(state, folder, false);
}
BENCHMARK(BM_SecondLaunchToMainScene)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
