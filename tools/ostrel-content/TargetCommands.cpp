/*
 * Turns the `target` arguments into calls to engine::ar::TargetTools and prints each result as one
 * line of JSON on stdout. Errors and warnings go to stderr, so stdout stays parseable. A failed
 * call or unusable arguments give status 2, while a match that finds nothing still counts as
 * success. The separate warning function uses the same rating but returns nothing, so a poor
 * picture does not stop its caller.
 */
#include "tools/ostrel-content/TargetCommands.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/ar/TargetTools.h"

namespace ostrelcontent {

const char* const kTargetUsage =
    "       ostrel-content target rate IMAGE\n"
    "       ostrel-content target match TARGET FRAME [--among DIR]\n"
    "  target rate         how well the tracker recognises a target picture: features, a 0-5 rating, a hint\n"
    "  target match        where the tracker finds a target picture in a frame (a photo): its corners;\n"
    "                      --among DIR: with every picture of DIR in the database too, which one it finds\n";

namespace {

// A number with at most `digits` decimals, in its shortest form ("466.78", "9.5", "12").
std::string number(double v, int digits) {
    // With digits = 2, 466.7849 becomes 46678.49, rounds to 46678 and comes back as 466.78. The
    // "{}" format then prints the fewest digits that read back as the same double.
    const double k = std::pow(10.0, digits);
    double r = std::round(v * k) / k;
    // Rounding -0.001 gives negative zero, which compares equal to 0 and is replaced by the
    // positive one.
    if (r == 0) r = 0;  // no "-0"
    return fmt::format("{}", r);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "ostrel-content: %s\n", message.c_str());
    return 2;
}


}  // namespace

int targetCommand(const std::vector<std::string>& args) {
    const std::string sub = args.size() > 1 ? args[1] : std::string();
    if (sub == "rate" && args.size() == 3) {
        auto r = engine::ar::TargetTools::rate(args[2]);
        if (!r) return fail(r.error().text());
        std::printf("{\"features\": %d, \"rating\": %d, \"hint\": \"%s\"}\n", r->features, r->rating, r->hint.c_str());
        return 0;
    }
    // "target match T F --among DIR" is six arguments. Five, or another word in fifth place, match
    // neither form and fall through to the usage message.
    const bool among = args.size() == 6 && args[4] == "--among";
    if (sub == "match" && (args.size() == 4 || among)) {
        auto m = engine::ar::TargetTools::match(args[2], args[3], among ? std::filesystem::path(args[5]) : std::filesystem::path());
        if (!m) return fail(m.error().text());
        for (const auto& why : m->leftOut) std::fprintf(stderr, "ostrel-content: warning: left out of the database: %s\n", why.c_str());
        std::string corners;
        if (m->found) {
            for (const auto& c : m->corners) {
                // Builds the inside of the outer array, such as "[10.5,20],[30,20]". It stays
                // empty when nothing was found, which prints as [].
                corners += fmt::format("{}[{},{}]", corners.empty() ? "" : ",", number(c.x, 2), number(c.y, 2));
            }
        }
        std::printf("{\"found\": %s, \"name\": %s, \"corners\": [%s], \"ms\": %s}\n", m->found ? "true" : "false",
                    nlohmann::json(m->name).dump().c_str(), corners.c_str(), number(m->ms, 1).c_str());
        return 0;
    }
    // Reached by an unknown subcommand and by a known one with the wrong number of arguments; the
    // message tells them apart. The temporary strings behind c_str() live until the whole fprintf
    // call ends.
    std::fprintf(stderr, "ostrel-content: %s\nusage:\n%s",
                 sub == "rate" || sub == "match" ? ("target " + sub + " takes " + (sub == "rate" ? "one image" : "a target and a frame, and --among DIR or nothing")).c_str()
                                                 : ("unknown target command \"" + sub + "\"").c_str(),
                 kTargetUsage);
    return 2;
}

void warnIfPoorTarget(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Files with other extensions are passed over silently, without asking the tracker.
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") return;
    auto r = engine::ar::TargetTools::rate(file);
    if (!r) {
        std::fprintf(stderr, "ostrel-content: warning: %s: cannot be rated as an image target: %s\n", file.string().c_str(),
                     r.error().why.c_str());
    } else if (r->rating < 2) {
        std::fprintf(stderr, "ostrel-content: warning: %s: the tracker rates this image target %d of 5 (%s)\n",
                     file.string().c_str(), r->rating, r->hint.c_str());
    }
}

}  // namespace ostrelcontent
