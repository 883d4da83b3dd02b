#pragma once
// Fuzz targets: every reader of data from outside the app (packs and their assets, pictures,
// fonts, sounds, models, templates, scene files, tables, update documents and the move journal,
// settings, the tracker's feature cache and image targets, drive scripts, the backend's form
// posts and its answers), each driven by bytes.
//
// A target is a function registered under its name with OSTREL_FUZZ_TARGET. It must end for
// any input without crashing, hanging or leaking, and it checks with fuzz::check what must
// hold beyond that (nothing written outside its folder, say). The same targets run in two
// ways: `scripts/fuzz` builds them with clang's libFuzzer and the sanitizers into one program
// (LibFuzzerEntry.cpp; OSTREL_FUZZ_TARGET=name picks the target) and lets it mutate the seed
// corpus of tests/fuzz/corpus/<name>/; the normal test suite (FuzzReplayTest.cpp) runs every
// seed and every input kept in tests/fuzz/kept/<name>/ through its target, so that an input
// that once failed keeps being tried.
//
// Targets run one input after another in one process: whatever a target sets up it makes
// once (fuzz::engine(), fuzz::scratch()) and leaves as it found it after each input.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace fuzz {

using Input = std::span<const std::uint8_t>;
using Run = void (*)(Input);

struct Target {
    std::string name;
    Run run;
};

// Every registered target, in registration order.
std::vector<Target>& targets();
// nullptr when no target has that name.
const Target* findTarget(std::string_view name);

struct Registration {
    Registration(const char* name, Run run);
};

#define OSTREL_FUZZ_JOIN2(a, b) a##b
#define OSTREL_FUZZ_JOIN(a, b) OSTREL_FUZZ_JOIN2(a, b)
// OSTREL_FUZZ_TARGET("name") { ... uses `input` ... }
#define OSTREL_FUZZ_TARGET(name)                                                                  \
    static void OSTREL_FUZZ_JOIN(fuzzTarget, __LINE__)(::fuzz::Input input);                    \
    static const ::fuzz::Registration OSTREL_FUZZ_JOIN(fuzzRegistration, __LINE__)(            \
        name, &OSTREL_FUZZ_JOIN(fuzzTarget, __LINE__));                                          \
    static void OSTREL_FUZZ_JOIN(fuzzTarget, __LINE__)([[maybe_unused]] ::fuzz::Input input)

// A property the target checks: when it does not hold, `failed` is told (by default: the
// text goes to standard error and the process aborts, which the fuzzer reports with the input).
void check(bool holds, const std::string& what);
inline std::function<void(const std::string&)> failed;

// The input as text.
std::string text(Input input);
// The input split at its first byte: that byte (0 for an empty input) and the rest.
std::uint8_t selector(Input input);
Input rest(Input input);

// A folder of this process for the files a target writes (made empty on first use).
const std::filesystem::path& scratch();
// Writes `bytes` to `file` whole (folders made as needed).
void writeFile(const std::filesystem::path& file, Input bytes);
void writeFile(const std::filesystem::path& file, std::string_view text);

// The engine of this process: headless, on virtual time, built-in resources and writable folder
// in the scratch folder, every type of the engine, the frameworks and the app registered. Made
// on first use, with the log's console switched off.
engine::Engine& engine();

}  // namespace fuzz
