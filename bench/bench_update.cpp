// The content update of one update set from nginx on loopback: 1,000 small files under txt/
// plus one 200 MB pack (respack/big.vpak3d), fetched by the app's updater
// (UpdateResourceHandle::StartUpdateResources: server list, an MD5 comparison per entry,
// streamed download, MD5 check, move into the cache), against curl fetching the same URLs
// (the list, then each file) one after another over one kept-alive easy handle, each into its
// own file. Both run in every iteration, in alternating order, into fresh empty folders.
//
// Two ways of running the updater's frames, on an engine with virtual time:
//   BM_UpdateOneSetAgainstCurl          frames back to back on virtual time (a frame waits for
//                                       a promised result rather than polling): the wall time
//                                       is what the work itself costs.
//   BM_UpdateOneSetAt60fpsAgainstCurl   one frame each 1/60 s of wall time, as the app runs
//                                       them: the time a user waits, and the frames it takes.
// Reported: the updater's time (the benchmark's time, with bytes/s), curl's time and rate,
// their ratio (updater / curl), the frames of the update (in all and per file) and the
// connections curl opened. The server folder is made once in a temp folder and removed at
// the end; nginx is needed (scripts/setup installs it).
//
//   bench_update [--benchmark_* options]
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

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
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"
#include "engine/core/Time.h"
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

// ---- curl: the same URLs, one easy handle (one connection), one after another ----

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// Fetches the list and every file into `into`; returns the error, empty on success.
std::string curlFetchAll(CURL* curl, const fs::path& into, long& connections) {
    const std::string base = serverUrl + kKey + "/V1/";
    std::vector<std::string> paths{"versionctrl.xml"};
    paths.insert(paths.end(), resPaths.begin(), resPaths.end());
    connections = 0;
    for (const auto& p : paths) {
        const fs::path file = into / p;
        fs::create_directories(file.parent_path());
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return "cannot open " + file.string();
        curl_easy_setopt(curl, CURLOPT_URL, (base + p).c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
        const CURLcode rc = curl_easy_perform(curl);
        const bool closed = std::fclose(out) == 0;
        long status = 0;
        long fresh = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &fresh);
        connections += fresh;
        if (rc != CURLE_OK) return base + p + ": " + curl_easy_strerror(rc);
        if (status != 200) return base + p + ": HTTP " + std::to_string(status);
        if (!closed) return "cannot write " + file.string();
    }
    return {};
}

// ---- the updater ----

struct UpdaterRun {
    bool ok = false;
    long frames = 0;
    double seconds = 0;  // from the start of the run to its callback
};

// Back to back (`paced` false), or one frame each 1/60 s of wall time, as the app runs them.
UpdaterRun runUpdater(const fs::path& folder, bool paced) {
    fs::create_directories(folder / "builtin/Scenes");
    fs::create_directories(folder / "writable");
    fs::create_directories(folder / "packaged");
    engine::EngineOptions o;
    o.fps = 60;
    o.builtinDir = folder / "builtin";
    o.writableDir = folder / "writable";
    o.packagedDir = folder / "packaged";
    engine::Engine eng(o);
    registerClientFrameTypes();
    UpdateTarget target;
    target.Version = "1";
    target.ResourceServer = serverUrl + kKey + "/";
    UpdaterRun run;
    bool done = false;
    const auto start = Clock::now();
    UpdateResourceHandle::StartUpdateResources(
        kKey, target,
        [&](bool ok) {
            run.ok = ok;
            done = true;
        },
        {});
    // Bounded, so that a run that never ends fails the benchmark instead of hanging it.
    const auto limit = start + std::chrono::minutes(10);
    const auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const std::uint64_t firstFrame = engine::Time::frameCount();
    while (!done && Clock::now() < limit) {
        if (paced) {
            eng.runFrame();
            if (!done) std::this_thread::sleep_until(start + static_cast<long>(engine::Time::frameCount() - firstFrame) * frameTime);
        } else {
            // The engine's virtual-time loop: a frame waits (briefly) for a promised result
            // instead of polling, so the frames counted are the frames the update needs.
            eng.runUntil([&] { return done; }, 60.0);
        }
    }
    run.frames = static_cast<long>(engine::Time::frameCount() - firstFrame);
    run.seconds = seconds(Clock::now() - start);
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

void updateAgainstCurl(benchmark::State& state, bool paced) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        state.SkipWithError("curl_easy_init failed");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    double updaterSeconds = 0, curlSeconds = 0;
    long frames = 0, connections = 0;
    bool curlFirst = true;
    for (auto _ : state) {
        const fs::path curlFolder = freshFolder("curl");
        const fs::path updaterFolder = freshFolder("updater");
        double u = 0, c = 0;
        UpdaterRun run;
        std::string curlError;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == curlFirst) {
                const auto start = Clock::now();
                long fresh = 0;
                curlError = curlFetchAll(curl, curlFolder, fresh);
                connections += fresh;
                c = seconds(Clock::now() - start);
            } else {
                run = runUpdater(updaterFolder, paced);
                u = run.seconds;
            }
        }
        curlFirst = !curlFirst;
        if (!curlError.empty()) {
            state.SkipWithError(("curl: " + curlError).c_str());
            break;
        }
        if (!run.ok || !allThere(updaterFolder / "writable/UpdateCache" / kKey) ||
            !fs::exists(updaterFolder / "writable/UpdateCache" / kKey / "config.json")) {
            state.SkipWithError("the update did not complete the set");
            break;
        }
        if (!allThere(curlFolder)) {
            state.SkipWithError("curl did not fetch every file whole");
            break;
        }
        state.SetIterationTime(u);
        updaterSeconds += u;
        curlSeconds += c;
        frames += run.frames;
    }
    curl_easy_cleanup(curl);
    std::error_code ec;
    fs::remove_all(benchFolder / "curl", ec);
    fs::remove_all(benchFolder / "updater", ec);
    const auto n = static_cast<double>(state.iterations());
    if (n == 0 || curlSeconds <= 0) return;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes));
    state.counters["updater_ms"] = 1000 * updaterSeconds / n;
    state.counters["curl_ms"] = 1000 * curlSeconds / n;
    state.counters["ratio"] = updaterSeconds / curlSeconds;
    state.counters["curl_MB/s"] = static_cast<double>(totalBytes) * n / curlSeconds / 1e6;
    state.counters["frames"] = static_cast<double>(frames) / n;
    state.counters["frames_per_file"] = static_cast<double>(frames) / n / static_cast<double>(resPaths.size());
    state.counters["curl_connects"] = static_cast<double>(connections) / n;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::consoleEnabled(false);
    curl_global_init(CURL_GLOBAL_DEFAULT);  // before any thread (the engine's HTTP worker) uses curl
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string pattern = (fs::temp_directory_path() / "ostrel-bench-update-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    benchFolder = pattern;
    makeServerFolder(benchFolder / "server");
    std::unique_ptr<testfixtures::NginxServer> server;
    try {
        server = std::make_unique<testfixtures::NginxServer>(benchFolder / "server");
    } catch (const std::exception& e) {
        fail(e.what());
    }
    serverUrl = server->url();
    std::cout << "update set: " << kSmallFiles << " files of " << kSmallMin / 1024 << "-" << kSmallMax / 1024
              << " KiB and one pack of " << kPackBytes / 1000000 << " MB, " << totalBytes << " bytes with the list\n";
    benchmark::RegisterBenchmark("BM_UpdateOneSetAgainstCurl", updateAgainstCurl, false)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    // About a minute: the frames, not the bytes, set its pace.
    benchmark::RegisterBenchmark("BM_UpdateOneSetAt60fpsAgainstCurl", updateAgainstCurl, true)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    std::error_code ec;
    fs::remove_all(benchFolder, ec);
    return 0;
}
