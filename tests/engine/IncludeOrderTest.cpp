// The include rules of the tree: the layers (engine < clientframe < logicframe < app) and the
// engine's areas in the order engine/README.md writes them. A file may include its own area
// or layer and the ones below it, never one above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// The build has to define OSTREL_SOURCE_DIR as a path; the README and every scanned folder are
// looked up below it.
const fs::path kRoot = OSTREL_SOURCE_DIR;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// a missing README shows up later as an area list that is too short.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The area names of engine/README.md's numbered list, top to bottom.
std::vector<std::string> engineAreaOrder() {
    std::vector<std::string> areas;
    std::istringstream in(readText(kRoot / "engine/README.md"));
    for (std::string line; std::getline(in, line);) {
        // "3. `device`: ..."
        std::size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        // For "3. `device`: ..." digits is 1, the compare covers characters 1 to 3, start is 4 and
        // end is 10, which cuts out "device".
        if (digits == 0 || line.compare(digits, 3, ". `") != 0) continue;
        const std::size_t start = digits + 3, end = line.find('`', start);
        // The closing backtick must be followed by a colon, so numbered lines of another shape are
        // not taken for areas.
        if (end != std::string::npos && line.compare(end, 2, "`:") == 0) areas.push_back(line.substr(start, end - start));
    }
    return areas;
}

// The file of a line `#include "..."`, if it is one.
std::optional<std::string> quotedInclude(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    // Searching again after the '#' also accepts blanks between it and the keyword, as in "#
    // include".
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    // An include in angle brackets ends here, so system and library headers written that way are
    // not checked.
    if (at == std::string::npos || line[at] != '"') return std::nullopt;
    const std::size_t end = line.find('"', at + 1);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(at + 1, end - at - 1);
}

// One quoted include as found in a source file. The target is the text between the quotes, not
// resolved against any include path, and line counts from 1.
struct Include {
    fs::path file;
    int line;
    std::string target;  // "engine/core/Log.h"
};

// Calls `visit(file relative to the root, line number, line)` for every line of every source
// file below `folder`.
template <class Visit>
void forEachSourceLine(const std::string& folder, Visit visit) {
    // The iterator throws when the folder does not exist, so a renamed layer fails the test and
    // does not pass with nothing scanned.
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::istringstream in(readText(entry.path()));
        // Relative to the root, the path starts with the layer, so part 1 of an engine file's path
        // is its area.
        const fs::path file = fs::relative(entry.path(), kRoot);
        int n = 0;
        for (std::string line; std::getline(in, line);) visit(file, ++n, line);
    }
}

std::vector<Include> includesUnder(const std::string& folder) {
    std::vector<Include> out;
    forEachSourceLine(folder, [&](const fs::path& file, int n, const std::string& line) {
        if (auto target = quotedInclude(line)) out.push_back({file, n, *target});
    });
    return out;
}

// Returns the part at `index`, counted from zero, whichever that is: for "engine/core/Log.h" 0
// gives "engine" and 1 gives "core". An index past the last part gives an empty string.
std::string firstPart(const std::string& path, int index) {
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string p; std::getline(in, p, '/');) parts.push_back(p);
    return index < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(index)] : std::string();
}

std::string where(const Include& inc) { return inc.file.string() + ":" + std::to_string(inc.line) + " includes " + inc.target; }

}  // namespace

TEST(IncludeOrderTest, EngineAreasIncludeOnlyThemselvesAndTheAreasBeforeThem) {
    const auto areas = engineAreaOrder();
    // An assertion, because with a short or empty list the include checks below would have no
    // ranks to work with.
    ASSERT_GE(areas.size(), 8u) << "engine/README.md lists the engine's areas in order";
    std::map<std::string, int> rank;
    // The rank is the position in the README: the first area gets 0, and a lower rank may be used
    // by a higher one.
    for (std::size_t i = 0; i < areas.size(); ++i) rank[areas[i]] = static_cast<int>(i);
    for (const auto& entry : fs::directory_iterator(kRoot / "engine")) {
        if (entry.is_directory()) {
            EXPECT_TRUE(rank.count(entry.path().filename().string()))
                << "engine/" << entry.path().filename().string() << " is not in engine/README.md's area list";
        }
    }
    for (const auto& inc : includesUnder("engine")) {
        // generic_string() puts '/' between the parts on every platform, which is what firstPart()
        // splits on.
        const std::string from = firstPart(inc.file.generic_string(), 1);
        const std::string layer = firstPart(inc.target, 0);
        if (layer == "clientframe" || layer == "logicframe" || layer == "app") {
            ADD_FAILURE() << where(inc) << ": the engine uses no layer above it";
            continue;
        }
        if (layer != "engine") continue;  // a third-party header written with quotes
        const std::string to = firstPart(inc.target, 1);
        // This must stop the test: rank[to] on an unknown name would add it with rank 0, and the
        // include would then pass as allowed.
        ASSERT_TRUE(rank.count(to)) << where(inc) << ": no such engine area";
        EXPECT_LE(rank[to], rank[from]) << where(inc) << ": " << to << " comes after " << from << " in engine/README.md";
    }
}

TEST(IncludeOrderTest, LayersIncludeOnlyTheLayersBelowThem) {
    // The engine is ranked so that it can be a target; its own files are left to the test above.
    const std::map<std::string, int> rank{{"engine", 0}, {"clientframe", 1}, {"logicframe", 2}, {"app", 3}};
    for (const std::string folder : {"clientframe", "logicframe", "app"}) {
        for (const auto& inc : includesUnder(folder)) {
            const std::string to = firstPart(inc.target, 0);
            auto it = rank.find(to);
            // A first part that is no layer, such as a third-party folder, has no rank and no rule
            // here.
            if (it == rank.end()) continue;
            EXPECT_LE(it->second, rank.at(folder)) << where(inc) << ": " << to << " is a layer above " << folder;
            if (folder != "app") {
                // rfind() from position 0 can match only at the very start, so this is a prefix
                // test.
                EXPECT_NE(inc.target.rfind("engine/ar/", 0), 0u) << where(inc) << ": only the app touches the AR engine";
            }
        }
    }
}

// Above the engine nothing starts or detaches a thread, calls the crypto library or parses
// JSON by hand: the engine's workers, digest unit and bounded JSON reader do.
TEST(IncludeOrderTest, NoThreadsCryptoOrRawJsonParsingAboveTheEngine) {
    // Each entry pairs plain substrings with the words for the failure message. "std::thread" does
    // not match "std::this_thread", so sleeping or yielding stays allowed.
    const std::vector<std::pair<std::vector<std::string>, const char*>> banned{
        {{"std::thread", "std::jthread", ".detach()", "std::async("}, "a thread of its own (use the engine's workers)"},
        {{"<openssl/", "EVP_"}, "the crypto library (use engine/core/Crypto.h)"},
        {{"json::parse("}, "a raw JSON parse (use engine/assets/AssetJson.h)"},
    };
    for (const std::string folder : {"clientframe", "logicframe", "app"}) {
        forEachSourceLine(folder, [&](const fs::path& file, int n, const std::string& line) {
            // Cutting at "//" lets comments mention a banned name; without one, find() gives npos
            // and the whole line is kept.
            const auto code = line.substr(0, line.find("//"));
            for (const auto& [patterns, what] : banned) {
                for (const auto& pattern : patterns) {
                    EXPECT_TRUE(code.find(pattern) == std::string::npos) << file.string() << ":" << n << " uses " << what;
                }
            }
        });
    }
}
