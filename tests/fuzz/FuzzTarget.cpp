/*
 * Keeps the list of fuzz targets and gives them what they share: a check, ways to split the input,
 * a scratch folder and an engine. Targets enter the list through Registration objects while static
 * variables are initialised, and a runner then looks one up by name or walks the list. The list,
 * the folder and the engine are each made on first use and last until the process ends, so state
 * that one input leaves in them is seen by the next.
 */
#include "tests/fuzz/FuzzTarget.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/AppTypes.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace fuzz {

std::vector<Target>& targets() {
    // A static inside the function is made when the first registration asks for it, whatever order
    // the statics of different files are initialised in.
    static std::vector<Target> all;
    return all;
}

const Target* findTarget(std::string_view name) {
    for (const Target& t : targets()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

Registration::Registration(const char* name, Run run) { targets().push_back({name, run}); }

void check(bool holds, const std::string& what) {
    if (holds) return;
    // With a handler set this returns, and the target runs on after the failed check.
    if (failed) {
        failed(what);
        return;
    }
    std::fprintf(stderr, "fuzz target check failed: %s\n", what.c_str());
    std::abort();
}

std::string text(Input input) { return std::string(reinterpret_cast<const char*>(input.data()), input.size()); }
std::uint8_t selector(Input input) { return input.empty() ? 0 : input[0]; }
Input rest(Input input) { return input.empty() ? input : input.subspan(1); }

const std::filesystem::path& scratch() {
    // Removed when the process ends normally (after the engine, made later, is gone); a crash
    // leaves it, named after the process.
    struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder{[] {
        const char* shm = "/dev/shm";  // in memory where the machine has it: inputs are written often
        const std::filesystem::path base = std::filesystem::is_directory(shm) ? std::filesystem::path(shm)
                                                                               : std::filesystem::temp_directory_path();
        const std::filesystem::path path = base / ("ostrel-fuzz-" + std::to_string(::getpid()));
        // An earlier process with the same id may have crashed and left its folder behind.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }()};
    return folder.path;
}

void writeFile(const std::filesystem::path& file, Input bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& file, std::string_view text) {
    writeFile(file, Input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

engine::Engine& engine() {
    static std::unique_ptr<engine::Engine> made = [] {
        engine::Log::consoleEnabled(false);
        Com::Ostrel::App::registerAppTypes();
        engine::EngineOptions o;
        o.fps = 50;
        // Calling scratch() in here completes the folder before the engine, and statics are
        // destroyed in reverse order, so the engine still has its files while it shuts down.
        o.builtinDir = scratch() / "builtin";
        o.writableDir = scratch() / "writable";
        std::filesystem::create_directories(o.builtinDir / "Scenes");
        std::filesystem::create_directories(o.writableDir);
        return std::make_unique<engine::Engine>(o);
    }();
    return *made;
}

}  // namespace fuzz
