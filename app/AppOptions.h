#pragma once
// Command-line options of ostrel-ar.
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace engine {
class DeploymentSettings;
}

namespace Com::Ostrel::App {

struct AppOptions {
    std::filesystem::path packaged;
    std::filesystem::path writable;
    std::filesystem::path builtin;
    std::vector<std::string> settings;  // "KEY=VALUE" overrides of deployment settings
    std::filesystem::path script;       // drive script
    std::optional<long long> frames;
    std::optional<double> seconds;
    int fps = 0;  // 0: the app's own target frame rate
    bool realtime = false;
    std::string platform;
    bool log = false;
    std::filesystem::path logFile;
    std::string camera;  // what the cameras show: a device, a video file, an image or a folder of images
    std::filesystem::path audioOut;  // WAV file for what the app plays, in app time
    bool window = false;  // show the app in a desktop window
    // Where the app's clock starts (local time); a run on virtual time then replays exactly.
    std::optional<std::chrono::system_clock::time_point> clock;
    bool help = false;
    bool version = false;
    bool stats = false;  // frame times per screen at the end
};

// Parses argv (without the program name); unusable arguments are the error, with a message
// naming the argument.
engine::Result<AppOptions> parseAppOptions(const std::vector<std::string>& args);

// The usage text.
std::string appUsage();
// The app's version ("0.1.0").
std::string appVersion();
// The deployment settings the app reads: those of its deployment.json and those the code
// reads beyond it (--set warns about any other name).
std::set<std::string> knownSettings(const engine::DeploymentSettings& loaded);

// The default folders of a run: the data folders shipped beside the sources (or the
// working directory's "data/"), and the user's data directory for writable data.
std::filesystem::path defaultDataRoot();
// The packaged data folder of a run without --packaged: the demo content's packaged folder
// that the build makes (when it has been built), else defaultDataRoot() / "packaged".
std::filesystem::path defaultPackagedFolder();
std::filesystem::path defaultWritableFolder();

}  // namespace Com::Ostrel::App
