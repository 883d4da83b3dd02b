// The entry points of libFuzzer (built by scripts/fuzz only): the target named by the
// environment variable OSTREL_FUZZ_TARGET runs on each input the fuzzer makes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {
const fuzz::Target* chosen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* name = std::getenv("OSTREL_FUZZ_TARGET");
    chosen = name ? fuzz::findTarget(name) : nullptr;
    if (!chosen) {
        std::string names;
        for (const auto& t : fuzz::targets()) names += " " + t.name;
        std::fprintf(stderr, "set OSTREL_FUZZ_TARGET to one of:%s\n", names.c_str());
        std::exit(2);
    }
    engine::Log::consoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chosen->run(fuzz::Input(data, size));
    return 0;
}
