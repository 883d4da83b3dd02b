/*
 * Turns the command line into an AppOptions value and supplies what a run falls back on: default
 * folders, usage text, version and the set of known setting names. parseAppOptions walks the
 * arguments once from left to right, and the first unusable one ends the parse with an error, so a
 * caller gets complete options or none. Numbers go through parseInteger and parseReal, clock times
 * through parseLocalTime, and ranges are checked in the option's own branch. Options that are not
 * given keep the defaults of AppOptions. The parser does not fill in the default folders; those
 * functions are separate, and the packaged one builds on defaultDataRoot.
 */
#include "app/AppOptions.h"

#include <ctime>
#include <string_view>

#include "engine/core/Numbers.h"
#include "engine/device/DeploymentSettings.h"

namespace Com::Ostrel::App {

namespace {

// Numbers by the one rule (engine/core/Numbers.h).
bool parseInteger(const std::string& text, long long& out) { return engine::readNumber(text, out) == engine::NumberRefusal::None; }

bool parseReal(const std::string& text, double& out) { return engine::readNumber(text, out) == engine::NumberRefusal::None; }

// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", local time: fixed places, each part digits
// read by the one number rule.
std::optional<std::chrono::system_clock::time_point> parseLocalTime(const std::string& text) {
    // The two lengths are the form without seconds ("2024-05-01T09:30", 16) and with them (19).
    // This test comes first because the fixed indexes below rely on it.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    const std::string_view s(text);
    auto part = [&](std::size_t at, std::size_t length, int& out) {
        // Digits are checked before the slice is converted, so a sign or a space is refused
        // whatever the number reader accepts: "+5" as a month fails here.
        for (std::size_t i = at; i < at + length; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
        }
        return engine::readNumber(s.substr(at, length), out) == engine::NumberRefusal::None;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Index 16 and the seconds are read only in the 19-character form; in the short form second
    // stays 0.
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || (s.size() == 19 && s[16] != ':') ||
        !part(0, 4, year) || !part(5, 2, month) || !part(8, 2, day) || !part(11, 2, hour) || !part(14, 2, minute) ||
        (s.size() == 19 && !part(17, 2, second))) {
        return std::nullopt;
    }
    // The parts are plain digits and cannot be negative, so hour, minute and second need only an
    // upper bound. Day 31 passes for every month here; the month's real length is checked after
    // mktime.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out whether daylight saving applies on that date. With
    // the 0 left by the initialiser, summer times would be read as standard time.
    tm.tm_isdst = -1;
    // mktime also writes the normalised date back into tm, which the next check compares:
    // 2023-02-29 comes back as 1 March and is refused, while 2024-02-29 stays unchanged.
    const std::time_t t = std::mktime(&tm);
    // mktime normalises a day that the month does not have (31 April): refused.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

}  // namespace

// Written by hand, not built from the parser's branches, so an option added to parseAppOptions
// needs its own line here.
std::string appUsage() {
    return "usage: ostrel-ar [options]\n"
           "  --packaged DIR      packaged data folder\n"
           "  --writable DIR      writable data folder\n"
           "  --builtin DIR       built-in resources\n"
           "  --set KEY=VALUE     override a deployment setting (repeatable)\n"
           "  --script FILE       drive script (steps run in order; the frame loop runs between them)\n"
           "  --frames N          stop after N frames\n"
           "  --seconds S         stop after S seconds of app time\n"
           "  --fps N             frame rate (default: the app's own, 60)\n"
           "  --realtime          pace frames by the wall clock\n"
           "  --platform NAME     platform name reported by the device (e.g. Android)\n"
           "  --log               print the app's log lines\n"
           "  --log-file FILE     also write the log lines to FILE\n"
           "  --camera SOURCE     camera frames from a device (/dev/videoN), a video file, an image or a folder of images\n"
           "  --audio-out FILE    write what the app plays to a WAV file, in app time\n"
           "  --window            show the app in a desktop window, paced by the wall clock (needs a display)\n"
           "  --clock TIME        the app's clock starts at TIME (local, YYYY-MM-DDTHH:MM[:SS]) and runs with app time\n"
           "  --stats             at the end, frame times per screen: frames, median, 95th percentile, worst; update, draw, present\n"
           "  --version           the app's version\n"
           "  --help              this text\n";
}

std::string appVersion() {
#ifdef OSTREL_APP_VERSION
    // Fixed when this file is compiled; the macro has to expand to something a std::string can be
    // made from, such as a quoted literal.
    return OSTREL_APP_VERSION;
#else
    return "unknown";
#endif
}

// Joins a fixed list with the keys of the loaded settings; a key in both appears once, as this is
// a set. A setting that code starts to read without it being in deployment.json has to be added to
// the list, or it counts as unknown.
std::set<std::string> knownSettings(const engine::DeploymentSettings& loaded) {
    // Read by the code beyond deployment.json: the first scene, the UI font, the model pixel
    // budget, the update's tuning and the certificate bundle of every request.
    std::set<std::string> out{"gameScene", "uiFont", "modelMaxPixels", "updateParallelDownloads",
                              "updateDocumentTimeoutSeconds", "updateDownloadStallSeconds", "caBundle"};
    for (const auto& [key, value] : loaded.values()) out.insert(key);
    return out;
}

// A repeated option overwrites its earlier value, except --set, which collects its entries in the
// order given.
engine::Result<AppOptions> parseAppOptions(const std::vector<std::string>& args) {
    AppOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next word and moves i onto it, so the loop does not read it again as an
        // option: for "--fps 30 --log", i goes from 0 to 1 here and the loop goes on at 2. The
        // word is taken whatever it looks like, even with leading dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        const engine::Error needsValue = engine::Error::because(a + " needs a value");
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--packaged") {
            if (!value(v)) return needsValue;
            o.packaged = v;
        } else if (a == "--writable") {
            if (!value(v)) return needsValue;
            o.writable = v;
        } else if (a == "--builtin") {
            if (!value(v)) return needsValue;
            o.builtin = v;
        } else if (a == "--set") {
            if (!value(v)) return needsValue;
            // The search for '=' must come first: an empty value has none, so front() is never
            // called on an empty string. "=x" is refused for lack of a key, while "key=" passes
            // with an empty value.
            if (v.find('=') == std::string::npos || v.front() == '=') {
                return engine::Error::because("--set takes KEY=VALUE, got \"" + v + "\"");
            }
            o.settings.push_back(v);
        } else if (a == "--script") {
            if (!value(v)) return needsValue;
            o.script = v;
        } else if (a == "--frames") {
            long long n = 0;
            if (!value(v)) return needsValue;
            // Zero is allowed and differs from leaving the option out, since frames is an optional
            // that then holds 0.
            if (!parseInteger(v, n) || n < 0) {
                return engine::Error::because("--frames takes a whole number of frames, got \"" + v + "\"");
            }
            o.frames = n;
        } else if (a == "--seconds") {
            double s = 0;
            if (!value(v)) return needsValue;
            if (!parseReal(v, s) || s < 0) {
                return engine::Error::because("--seconds takes a number of seconds, got \"" + v + "\"");
            }
            o.seconds = s;
        } else if (a == "--fps") {
            long long n = 0;
            if (!value(v)) return needsValue;
            // The lower bound keeps out 0, which in AppOptions means the app's own rate; the upper
            // one makes the cast to int exact.
            if (!parseInteger(v, n) || n < 1 || n > 1000) {
                return engine::Error::because("--fps takes a frame rate from 1 to 1000, got \"" + v + "\"");
            }
            o.fps = static_cast<int>(n);
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--platform") {
            if (!value(v)) return needsValue;
            // An empty platform in AppOptions is the same as the option not being given, so an
            // empty name is refused here.
            if (v.empty()) {
                return engine::Error::because("--platform needs a name");
            }
            o.platform = v;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--log-file") {
            if (!value(v)) return needsValue;
            o.logFile = v;
        } else if (a == "--camera") {
            if (!value(v)) return needsValue;
            o.camera = v;
        } else if (a == "--audio-out") {
            if (!value(v)) return needsValue;
            if (v.empty()) {
                return engine::Error::because("--audio-out needs a file name");
            }
            o.audioOut = v;
        } else if (a == "--clock") {
            if (!value(v)) return needsValue;
            // An unreadable time gives an empty optional, which the next test turns into an error;
            // past it, clock holds a value.
            o.clock = parseLocalTime(v);
            if (!o.clock) {
                return engine::Error::because("--clock takes a local time YYYY-MM-DDTHH:MM[:SS], got \"" + v + "\"");
            }
        } else {
            // Words without dashes end up here too, as the program takes no positional arguments.
            return engine::Error::because("unknown option \"" + a + "\"");
        }
    }
    return o;
}

std::filesystem::path defaultDataRoot() {
    std::error_code ec;
    // The working directory's "data" is chosen only if it holds a "builtin" folder, so an
    // unrelated folder of that name is passed over. The error_code form makes a failed lookup
    // count as false instead of throwing.
    if (std::filesystem::is_directory("data/builtin", ec)) return std::filesystem::absolute("data", ec);
#ifdef OSTREL_DATA_DIR
    return OSTREL_DATA_DIR;
#else
    return "data";
#endif
}

std::filesystem::path defaultPackagedFolder() {
#ifdef OSTREL_DEMO_PACKAGED_DIR
    std::error_code ec;
    const std::filesystem::path demo = OSTREL_DEMO_PACKAGED_DIR;
    // The demo folder counts only once updatesetting.json is in it; a folder without that file
    // falls through to the packaged data below.
    if (std::filesystem::is_regular_file(demo / "updatesetting.json", ec)) return demo;
#endif
    return defaultDataRoot() / "packaged";
}

std::filesystem::path defaultWritableFolder() {
    // Testing the first character treats a variable set to nothing like an unset one, and the null
    // test must precede it. With HOME=/home/u and no XDG_DATA_HOME the result is
    // /home/u/.local/share/ostrel-ar. The folder is only named here, not created.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "ostrel-ar";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share/ostrel-ar";
    return std::filesystem::temp_directory_path() / "ostrel-ar";
}

}  // namespace Com::Ostrel::App
