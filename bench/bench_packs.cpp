// Resource packs: opening a 100 MB pack asynchronously while the frame loop runs (until the
// opening is delivered), and loading one 1 MB texture from a pack. The packs are made once in
// a temp folder (from random, incompressible bytes) and removed at the end.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/PackOpening.h"
#include "engine/assets/ResourcePack.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/assets/Texture.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace {

// 100 << 20 is 104,857,600 bytes, which the four entries share exactly at 26,214,400 each.
constexpr std::size_t kBigPackBytes = std::size_t{100} << 20;
constexpr int kBigPackEntries = 4;
constexpr int kTextureSide = 512;  // 512 × 512 RGBA: 1 MiB of pixels

// A fixed seed gives the same bytes on each run, so timings of different runs compare. One 64-bit
// draw fills eight bytes, lowest byte first; a remainder of n below eight would stay zero, but the
// sizes asked for here are multiples of eight.
std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t v = gen();
        for (int k = 0; k < 8; ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return b;
}

std::vector<std::uint8_t> randomPng(int side) {
    auto pixels = randomBytes(static_cast<std::size_t>(side) * side * 4, 99);
    std::vector<std::uint8_t> png;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            // The encoder hands its output to this callback; appending keeps the result right
            // however many pieces it comes in.
            auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
            out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &png, side, side, 4, pixels.data(), side * 4);
    return png;
}

// The engine is made once, outside the timed loop. Frames run between the checks of isDone(), so
// the time is rounded up to whole frames.
void openAsync(benchmark::State& state, const std::filesystem::path& file) {
    engine::Engine eng;
    long frames = 0;
    for (auto _ : state) {
        auto op = engine::ResourcePack::openAsync(file);
        while (!op->isDone()) {
            eng.runFrame();
            ++frames;
        }
        if (!op->succeeded()) {
            // SkipWithError doesn't leave the loop by itself, hence the break.
            state.SkipWithError(op->failure().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBigPackBytes));
    // kAvgIterations divides the total, so the report shows frames per opening.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void loadTexture(benchmark::State& state, const std::filesystem::path& file) {
    engine::ResourcePack::Limits limits;
    limits.verifyEntries = false;
    for (auto _ : state) {
        state.PauseTiming();
        // A failed opening becomes a null pack here and is reported by the texture check below,
        // once the timer runs again.
        auto pack = engine::ResourcePack::open(file, limits).valueOr(nullptr);  // a fresh cache each time
        state.ResumeTiming();
        auto texture = pack ? pack->load<engine::Texture>("noise") : nullptr;
        if (!texture) {
            state.SkipWithError("the texture did not load");
            break;
        }
        benchmark::DoNotOptimize(texture->pixels().data());
    }
    // Counts the decoded pixels, 512 × 512 × 4 = 1,048,576 bytes, not the size of the PNG in the
    // pack.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTextureSide * kTextureSide * 4);
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::consoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // mkdtemp writes the folder's unique name over the X's, so it needs a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-bench-packs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern;
    const auto bigPack = folder / "big.vpak3d";
    const auto texturePack = folder / "texture.vpak3d";
    {
        // The block ends the writers' lives before the benchmarks run, so they hold no memory
        // during the measuring.
        engine::ResourcePackWriter big;
        for (int i = 0; i < kBigPackEntries; ++i) {
            big.add("clip" + std::to_string(i), "video", "video/clip" + std::to_string(i) + ".mp4",
                    randomBytes(kBigPackBytes / kBigPackEntries, static_cast<unsigned>(i)), {{"length", 60.0}});
        }
        big.write(bigPack);
        engine::ResourcePackWriter textures;
        textures.add("noise", "texture", "noise.png", randomPng(kTextureSide));
        textures.write(texturePack);
    }
    // Registered at run time because the pack paths are known only now. Real time is used since
    // the main thread's CPU time would leave out work and waiting elsewhere.
    benchmark::RegisterBenchmark("BM_OpenAsync100MBPack", openAsync, bigPack)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Load1MBTexture", loadTexture, texturePack)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With an error code the removal doesn't throw, so a leftover folder can't change the exit
    // status.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
