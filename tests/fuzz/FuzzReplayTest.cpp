// The fuzz targets in the normal suite: every target runs its seed corpus
// (tests/fuzz/corpus/<name>/) and every input kept because it once failed
// (tests/fuzz/kept/<name>/, one file an input), and each ends without a crash and keeps its
// checks. No clang and no fuzzer needed: scripts/fuzz finds new inputs, this keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzz = fs::path(OSTREL_SOURCE_DIR) / "tests/fuzz";

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzReplayTest, EveryTargetRunsItsSeedsAndEveryKeptInputClean) {
    ASSERT_FALSE(fuzz::targets().empty());
    std::string failure;
    fuzz::failed = [&](const std::string& what) {
        if (failure.empty()) failure = what;
    };
    for (const auto& target : fuzz::targets()) {
        SCOPED_TRACE(target.name);
        const auto seeds = filesIn(kFuzz / "corpus" / target.name);
        EXPECT_FALSE(seeds.empty()) << "a target needs seeds in tests/fuzz/corpus/" << target.name;
        auto inputs = seeds;
        const auto kept = filesIn(kFuzz / "kept" / target.name);
        inputs.insert(inputs.end(), kept.begin(), kept.end());
        for (const auto& file : inputs) {
            failure.clear();
            const auto bytes = bytesOf(file);
            target.run(fuzz::Input(bytes.data(), bytes.size()));
            EXPECT_TRUE(failure.empty()) << fs::relative(file, kFuzz).string() << ": " << failure;
        }
    }
    fuzz::failed = nullptr;
    // Every folder of inputs belongs to a target.
    for (const char* kind : {"corpus", "kept"}) {
        if (!fs::is_directory(kFuzz / kind)) continue;
        for (const auto& e : fs::directory_iterator(kFuzz / kind)) {
            EXPECT_NE(fuzz::findTarget(e.path().filename().string()), nullptr) << "no target for tests/fuzz/" << kind << "/"
                                                                                << e.path().filename().string();
        }
    }
}

}  // namespace
