// The content update of one update set, against curl on the same files: 1,000 small files
// under txt/ plus one 200 MB pack (respack/big.vpak3d), fetched by the app's updater
// (UpdateResourceHandle::StartUpdateResources: server list, the engine's download service,
// downloads hashed while they arrive, one sync, the completion files) with
// its frames run at 60 fps on the wall clock, as the app runs them; and by the curl command
// line tool fetching the list and every file into a fresh folder, one after another
// (`curl -K urls`) or four at a time (`curl --parallel --parallel-max 4 -K urls`).
//
// Each from nginx on loopback, and again through a loopback relay that holds every request
// 20 ms (a phone network's latency):
//   BM_Update/<route>/sequential   the updater with updateParallelDownloads 1, against curl
//                                  one file after another
//   BM_Update/<route>/parallel4    the updater with updateParallelDownloads 4, against
//                                  curl --parallel --parallel-max 4
//   BM_UpdateChanged300/loopback/{sequential,parallel4}  300 small files changed since the
//                                  installed version: the updater against curl fetching those
//   BM_UpdateUnchanged/loopback    a run whose installed list already names every file: the
//                                  frames it costs (none per file)
// Reported: the updater's time (the benchmark's time), curl's time, their ratio (updater /
// curl), curl_sync_ms (curl's time plus one sync of its files, which the updater's time
// includes: a set is only complete once it is on disk), the frames of the update in all and
// per changed file, and the growth of the process's peak memory during the updater's run.
// Before each timed side the file system is synced, so that neither pays for the other's
// writes. The server folder is made once in a temp folder and removed at the end; nginx and
// curl are needed (scripts/setup installs them).
//
//   bench_update [--benchmark_* options]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateOptions.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/runtime/Engine.h"
#include "tests/fixtures/DelayProxy.h"
#include "tests/fixtures/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using namespace Com::Ostrel::OstrelClientFrame;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "BenchSet";
constexpr int kSmallFiles = 1000;
constexpr std::size_t kSmallMin = 2 * 1024;  // small files are 2 to 6 KiB
constexpr std::size_t kSmallMax = 6 * 1024;
constexpr std::size_t kPackBytes = std::size_t{200} * 1000 * 1000;
constexpr const char* kPackPath = "respack/big.vpak3d";

fs::path benchFolder;
std::vector<std::string> resPaths;  // in list order
std::vector<std::uintmax_t> resSizes;
std::uintmax_t listBytes = 0;
std::uintmax_t totalBytes = 0;  // every file plus the list
std::string serverUrl;          // ends in "/"
std::string delayedUrl;         // the same through the 20 ms relay
fs::path serverList;            // the set's versionctrl.xml on the server

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "bench_update: " << why << "\n";
    std::error_code ec;
    if (!benchFolder.empty()) fs::remove_all(benchFolder, ec);
    std::exit(1);
}

void writeRandom(const fs::path& file, std::size_t n, std::uint64_t seed) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937_64 gen(seed);
    std::vector<char> chunk(std::min<std::size_t>(n, 1 << 20));
    for (std::size_t written = 0; written < n;) {
        const std::size_t len = std::min(chunk.size(), n - written);
        for (std::size_t i = 0; i < len; i += 8) {
            std::uint64_t v = gen();
            for (std::size_t k = 0; k < 8 && i + k < len; ++k) chunk[i + k] = static_cast<char>(v >> (8 * k));
        }
        out.write(chunk.data(), static_cast<std::streamsize>(len));
        written += len;
    }
    out.close();
    if (!out) fail("cannot write " + file.string());
}

// <root>/<key>/V1/: the files and their list, as the content tool lays out a set.
void makeServerFolder(const fs::path& root) {
    const fs::path base = root / kKey / "V1";
    std::mt19937 sizes(7);
    std::uniform_int_distribution<std::size_t> size(kSmallMin, kSmallMax);
    for (int i = 0; i < kSmallFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "txt/file%04d.txt", i);
        resPaths.emplace_back(name);
        resSizes.push_back(size(sizes));
        writeRandom(base / name, static_cast<std::size_t>(resSizes.back()), 1000 + static_cast<std::uint64_t>(i));
    }
    resPaths.emplace_back(kPackPath);
    resSizes.push_back(kPackBytes);
    writeRandom(base / kPackPath, kPackBytes, 42);
    XMLHandle::RowDictionary rows;
    for (const auto& p : resPaths) {
        DynValue::Map row;
        row["md5"] = DynValue(LoaderManager::GetMD5HashFromFile(base / p));
        rows.insert(p, DynValue(std::move(row)));
    }
    const std::string list = XMLHandle::giveVersionctrlxmlForDictionary(rows, "resPath");
    std::ofstream(base / "versionctrl.xml", std::ios::binary) << list;
    serverList = base / "versionctrl.xml";
    listBytes = list.size();
    totalBytes = listBytes;
    for (auto s : resSizes) totalBytes += s;
}

// A fresh, empty folder under the bench folder.
fs::path freshFolder(const std::string& name) {
    const fs::path f = benchFolder / name;
    fs::remove_all(f);
    fs::create_directories(f);
    return f;
}

// Everything written so far reaches the disk, outside any timed part.
void syncAll() { engine::AtomicFile::syncFileSystem(benchFolder); }

// ---- curl: the command line tool over the same URLs ----

// The list and every file from `base`, into `into`, with curl's own options `mode`; the time
// it took, and curl's time with one sync of its files added (`synced`).
double curlFetchAll(const std::string& base, const fs::path& into, const std::string& mode, double& synced,
                    const std::vector<std::string>& paths = resPaths) {
    const fs::path config = into / "urls.txt";
    {
        std::ofstream out(config);
        out << "url = \"" << base << "versionctrl.xml\"\noutput = \"" << (into / "versionctrl.xml").string() << "\"\n";
        for (const auto& p : paths) out << "url = \"" << base << p << "\"\noutput = \"" << (into / p).string() << "\"\n";
    }
    const std::string command = "curl -sS --fail --create-dirs " + mode + " -K " + config.string();
    syncAll();
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double took = seconds(Clock::now() - start);
    engine::AtomicFile::syncFileSystem(into);
    synced = seconds(Clock::now() - start);
    if (status != 0) fail("curl failed: " + command);
    return took;
}

// ---- the updater ----

struct UpdaterRun {
    bool ok = false;
    long frames = 0;
    double seconds = 0;  // from the start of the run to its callback
    double rssGrowthMB = 0;
};

double peakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One run of the updater in `folder` (its writable folder), with its frames each 1/60 s of
// wall time; `installed` lays the server's list down as the installed one first.
// `changed` > 0: the installed list names other content for that many small files (and the
// rest, the pack among them, as the server does), so exactly those are fetched.
UpdaterRun runUpdater(const fs::path& folder, const std::string& base, int parallel, bool installed, int changed = 0) {
    fs::create_directories(folder / "builtin/Scenes");
    fs::create_directories(folder / "writable");
    fs::create_directories(folder / "packaged");
    if (installed) fs::create_directories(folder / "writable" / kKey);
    if (installed) fs::copy_file(serverList, folder / "writable" / kKey / "versionctrl.xml", fs::copy_options::overwrite_existing);
    if (installed && changed > 0) {
        XMLHandle::RowDictionary rows;
        for (std::size_t i = 0; i < resPaths.size(); ++i) {
            DynValue::Map row;
            const bool other = static_cast<int>(i) < changed;
            row["md5"] = DynValue(other ? std::string(32, '0') : LoaderManager::GetMD5HashFromFile(serverList.parent_path() / resPaths[i]));
            rows.insert(resPaths[i], DynValue(std::move(row)));
        }
        std::ofstream(folder / "writable" / kKey / "versionctrl.xml", std::ios::binary | std::ios::trunc)
            << XMLHandle::giveVersionctrlxmlForDictionary(rows, "resPath");
    }
    engine::EngineOptions o;
    o.fps = 60;
    o.builtinDir = folder / "builtin";
    o.writableDir = folder / "writable";
    o.packagedDir = folder / "packaged";
    engine::Engine eng(o);
    engine::DeploymentSettings::current().set(UpdateOptions::ParallelDownloadsKey, std::to_string(parallel));
    registerClientFrameTypes();
    UpdateTarget target;
    target.Version = "1";
    target.ResourceServer = base.substr(0, base.size() - 3);  // without "V1/"
    UpdaterRun run;
    bool done = false;
    syncAll();
    const double rssBefore = peakRssMB();
    const auto start = Clock::now();
    UpdateResourceHandle::StartUpdateResources(
        kKey, target,
        [&](const engine::Status& outcome) {
            run.ok = outcome.ok();
            done = true;
        },
        {});
    // Bounded, so that a run that never ends fails the benchmark instead of hanging it.
    const auto limit = start + std::chrono::minutes(10);
    const auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const std::uint64_t firstFrame = engine::Time::frameCount();
    while (!done && Clock::now() < limit) {
        eng.runFrame();
        if (!done) std::this_thread::sleep_until(start + static_cast<long>(engine::Time::frameCount() - firstFrame) * frameTime);
    }
    run.frames = static_cast<long>(engine::Time::frameCount() - firstFrame);
    run.seconds = seconds(Clock::now() - start);
    run.rssGrowthMB = peakRssMB() - rssBefore;
    return run;
}

// Every file of the set, with its size, under `folder`.
bool allThere(const fs::path& folder) {
    for (std::size_t i = 0; i < resPaths.size(); ++i) {
        std::error_code ec;
        if (fs::file_size(folder / resPaths[i], ec) != resSizes[i] || ec) return false;
    }
    return true;
}

// The figures of one run against curl's; `changed`: the files it fetched.
void report(benchmark::State& state, const UpdaterRun& run, double curlSeconds, double curlSynced, std::size_t changed) {
    state.SetIterationTime(run.seconds);
    state.counters["updater_ms"] = 1000 * run.seconds;
    state.counters["curl_ms"] = 1000 * curlSeconds;
    state.counters["ratio"] = run.seconds / curlSeconds;
    state.counters["curl_sync_ms"] = 1000 * curlSynced;
    state.counters["ratio_synced"] = run.seconds / curlSynced;
    state.counters["frames"] = static_cast<double>(run.frames);
    state.counters["frames_per_changed_file"] = static_cast<double>(run.frames) / static_cast<double>(changed);
    state.counters["peak_rss_growth_MB"] = run.rssGrowthMB;
}

// route: 0 nginx on loopback, 1 through the 20 ms relay; parallel: 1 or 4.
void updateAgainstCurl(benchmark::State& state, int route, int parallel) {
    const std::string base = (route == 0 ? serverUrl : delayedUrl) + kKey + "/V1/";
    const std::string mode = parallel > 1 ? "--parallel --parallel-max " + std::to_string(parallel) : "";
    for (auto _ : state) {
        double curlSynced = 0;
        const double curlSeconds = curlFetchAll(base, freshFolder("curl"), mode, curlSynced);
        if (!allThere(benchFolder / "curl")) {
            state.SkipWithError("curl did not fetch every file whole");
            break;
        }
        const UpdaterRun run = runUpdater(freshFolder("updater"), base, parallel, false);
        const fs::path cache = benchFolder / "updater/writable/UpdateCache" / kKey;
        if (!run.ok || !allThere(cache) || !fs::exists(cache / "config.json")) {
            state.SkipWithError("the update did not complete the set");
            break;
        }
        report(state, run, curlSeconds, curlSynced, resPaths.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes));
    std::error_code ec;
    fs::remove_all(benchFolder / "curl", ec);
    fs::remove_all(benchFolder / "updater", ec);
}

// 300 of the small files changed since the installed version: the updater fetches those 300
// (and the list), against curl fetching the same.
constexpr int kChanged = 300;
void updateChanged(benchmark::State& state, int parallel) {
    const std::string base = serverUrl + kKey + "/V1/";
    const std::string mode = parallel > 1 ? "--parallel --parallel-max " + std::to_string(parallel) : "";
    const std::vector<std::string> changed(resPaths.begin(), resPaths.begin() + kChanged);
    for (auto _ : state) {
        double curlSynced = 0;
        const double curlSeconds = curlFetchAll(base, freshFolder("curl"), mode, curlSynced, changed);
        const UpdaterRun run = runUpdater(freshFolder("changed"), base, parallel, true, kChanged);
        if (!run.ok) {
            state.SkipWithError("the update did not complete");
            break;
        }
        report(state, run, curlSeconds, curlSynced, kChanged);
    }
    std::error_code ec;
    fs::remove_all(benchFolder / "curl", ec);
    fs::remove_all(benchFolder / "changed", ec);
}

// A run that finds every file already installed: no comparison, no download.
void updateUnchanged(benchmark::State& state) {
    for (auto _ : state) {
        const UpdaterRun run = runUpdater(freshFolder("unchanged"), serverUrl + kKey + "/V1/", 4, true);
        if (!run.ok) {
            state.SkipWithError("the update did not complete");
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["frames"] = static_cast<double>(run.frames);
        state.counters["frames_per_file"] = static_cast<double>(run.frames) / static_cast<double>(resPaths.size());
    }
    std::error_code ec;
    fs::remove_all(benchFolder / "unchanged", ec);
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::consoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-update-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    benchFolder = pattern;
    makeServerFolder(benchFolder / "server");
    std::unique_ptr<testfixtures::NginxServer> server;
    std::unique_ptr<testfixtures::DelayProxy> delayed;
    try {
        server = std::make_unique<testfixtures::NginxServer>(benchFolder / "server");
        delayed = std::make_unique<testfixtures::DelayProxy>(server->port(), std::chrono::milliseconds(20));
    } catch (const std::exception& e) {
        fail(e.what());
    }
    serverUrl = server->url();
    delayedUrl = delayed->url();
    std::cout << "update set: " << kSmallFiles << " files of " << kSmallMin / 1024 << "-" << kSmallMax / 1024
              << " KiB and one pack of " << kPackBytes / 1000000 << " MB, " << totalBytes << " bytes with the list\n";
    const char* routes[] = {"loopback", "delayed20ms"};
    for (int route = 0; route < 2; ++route) {
        for (int parallel : {1, 4}) {
            const std::string name =
                std::string("BM_Update/") + routes[route] + (parallel == 1 ? "/sequential" : "/parallel4");
            benchmark::RegisterBenchmark(name.c_str(), updateAgainstCurl, route, parallel)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
    for (int parallel : {1, 4}) {
        const std::string name = std::string("BM_UpdateChanged300/loopback") + (parallel == 1 ? "/sequential" : "/parallel4");
        benchmark::RegisterBenchmark(name.c_str(), updateChanged, parallel)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("BM_UpdateUnchanged/loopback", updateUnchanged)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delayed.reset();
    server.reset();
    std::error_code ec;
    fs::remove_all(benchFolder, ec);
    return 0;
}
