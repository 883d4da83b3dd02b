// MD5 of a 256 MiB file: the loader's streaming GetMD5HashFromFile against OpenSSL's own
// command-line tool ("openssl md5 FILE") on the same file in the same run. The file is made
// once in a temp folder and removed at the end; both digests must agree, or the run aborts.
//
//   bench_md5 [--benchmark_* options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "clientframe/loader/LoaderManager.h"

namespace {

namespace fs = std::filesystem;
using Com::Ostrel::OstrelClientFrame::LoaderManager;

// Must be a whole number of the 1 MiB chunks makeFile writes: 256 of them end exactly at this
// size, where a remainder would make the file larger than the byte counts reported.
constexpr std::size_t FileSize = 256u * 1024 * 1024;

// main sets these three before any benchmark runs. An empty benchFolder means there is nothing to
// remove yet.
fs::path benchFolder;
fs::path benchFile;
std::string referenceDigest;

void removeFolder() {
    std::error_code ec;
    if (!benchFolder.empty()) fs::remove_all(benchFolder, ec);
}

// abort runs no destructors or exit handlers, so the folder has to be removed before it.
[[noreturn]] void fail(const std::string& why) {
    std::cerr << "bench_md5: " << why << "\n";
    removeFolder();
    std::abort();
}

void makeFile() {
    // The process id keeps runs going on at the same time out of each other's folder.
    benchFolder = fs::temp_directory_path() / ("ostrel-bench-md5-" + std::to_string(::getpid()));
    fs::create_directories(benchFolder);
    benchFile = benchFolder / "payload.bin";
    std::ofstream out(benchFile, std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(1024 * 1024);
    // State of a xorshift generator. It must not be zero, since shifts and xors would then yield
    // zeros for ever; being fixed, it gives the same file content in every run.
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (std::size_t written = 0; written < FileSize; written += chunk.size()) {
        for (char& c : chunk) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    // Closing flushes what is still buffered, and the stream keeps an earlier failure, so the one
    // test after it catches errors from both the writes and the close.
    out.close();
    if (!out) fail("cannot write " + benchFile.string());
}

// The digest printed by "openssl md5 FILE" ("MD5(FILE)= <hex>").
std::string digestByCommand() {
    std::string command = "openssl md5 '" + benchFile.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Failures come back as text in place of a digest. They can't equal a real digest, so the
    // callers' comparison catches them, and main prints the text.
    if (!pipe) return "cannot run: " + command;
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = ::pclose(pipe);
    // Searches from the end because the path printed before the digest could hold "= " too. From
    // "MD5(f)= ab12" and a newline, the text after the mark is "ab12" and the newline, which is
    // then stripped.
    auto at = output.rfind("= ");
    if (status != 0 || at == std::string::npos) return "unexpected output: " + output;
    std::string hex = output.substr(at + 2);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    return hex;
}

void BM_GetMD5HashFromFile(benchmark::State& state) {
    for (auto _ : state) {
        std::string digest = LoaderManager::GetMD5HashFromFile(benchFile);
        if (digest != referenceDigest) {
            state.SkipWithError("digest differs from the command's");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
}
BENCHMARK(BM_GetMD5HashFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpensslMd5Command(benchmark::State& state) {
    for (auto _ : state) {
        // The time includes starting a shell and the tool. That work happens in child processes,
        // so the benchmark is registered with real time: this process's own CPU time would miss
        // it.
        std::string digest = digestByCommand();
        if (digest != referenceDigest) {
            state.SkipWithError("digest differs from GetMD5HashFromFile's");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
}
BENCHMARK(BM_OpensslMd5Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the benchmark options out of argv, so whatever is left is unknown, and the
    // program ends before the large file is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    makeFile();
    try {
        referenceDigest = LoaderManager::GetMD5HashFromFile(benchFile);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    // Both ways have read the whole file once by the time the benchmarks start, so neither is
    // timed on its first read.
    std::string byCommand = digestByCommand();
    if (byCommand != referenceDigest) {
        fail("digests disagree: GetMD5HashFromFile " + referenceDigest + ", openssl md5 " + byCommand);
    }
    std::cout << "MD5 of " << (FileSize >> 20) << " MiB: " << referenceDigest << " (both agree)\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeFolder();
    return 0;
}
