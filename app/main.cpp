// ostrel-ar: runs the app headless, printing what it shows and does.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "app/AppOptions.h"
#include "app/DriveScript.h"
#include "app/FrameStats.h"
#include "app/LogSinks.h"
#include "app/TerminalView.h"
#include "app/AppTypes.h"
#include "clientframe/ui/UIManager.h"
#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/DesktopOpener.h"
#include "engine/device/Device.h"
#include "engine/render/DesktopWindow.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/QuitSignals.h"
#include "engine/core/Time.h"

using namespace Com::Ostrel::App;

int main(int argc, char** argv) {
    // Ctrl-C and a kill end the run as a quit does (the sound file is finished), from the start.
    engine::QuitSignals::install();
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseAppOptions(args);
    if (!parsed) {
        std::fprintf(stderr, "ostrel-ar: %s\n%s", parsed.error().text().c_str(), appUsage().c_str());
        return 2;
    }
    AppOptions& o = *parsed;
    if (o.help) {
        std::fputs(appUsage().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("ostrel-ar %s\n", appVersion().c_str());
        return 0;
    }

    // The app's log is diagnostics: off on the console unless asked for.
    engine::Log::consoleEnabled(false);
    // Sinks run on the main thread, one line at a time (engine/core/Log.h): the app time on
    // each line (the file also the wall-clock time), identical lines within a frame folded.
    std::unique_ptr<LogFolder> consoleLog, fileLog;
    std::vector<std::uint64_t> sinks;
    struct SinkRemoval {
        std::vector<std::uint64_t>& tokens;
        ~SinkRemoval() {
            for (auto t : tokens) engine::Log::removeSink(t);
        }
    } sinkRemoval{sinks};
    if (o.log) {
        consoleLog = std::make_unique<LogFolder>(
            [](const std::string& line) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            },
            false);
        sinks.push_back(engine::Log::addSink([log = consoleLog.get()](engine::LogLevel l, const std::string& t) { log->line(l, t); }));
    }
    std::shared_ptr<std::ofstream> logFile;
    if (!o.logFile.empty()) {
        logFile = std::make_shared<std::ofstream>(o.logFile, std::ios::app);
        if (!*logFile) {
            std::fprintf(stderr, "ostrel-ar: cannot open log file %s\n", o.logFile.c_str());
            return 2;
        }
        fileLog = std::make_unique<LogFolder>(
            [logFile](const std::string& line) {
                *logFile << line << '\n';
                logFile->flush();
            },
            true);
        sinks.push_back(engine::Log::addSink([log = fileLog.get()](engine::LogLevel l, const std::string& t) { log->line(l, t); }));
    }

    auto dataRoot = defaultDataRoot();
    engine::EngineOptions eo;
    eo.builtinDir = o.builtin.empty() ? dataRoot / "builtin" : o.builtin;
    eo.packagedDir = o.packaged.empty() ? defaultPackagedFolder() : o.packaged;
    eo.writableDir = o.writable.empty() ? defaultWritableFolder() : o.writable;
    eo.fps = o.fps;
    eo.platform = o.platform;
    eo.clockStart = o.clock;
    // Sound: into the file when asked; to the sound device when frames follow the wall clock
    // (a run on virtual time goes faster than anyone could listen); else silent, keeping time.
    if (!o.audioOut.empty()) {
        eo.audio.output = engine::AudioOptions::Output::Loopback;
        eo.audio.file = o.audioOut;
    } else if (o.realtime) {
        eo.audio.output = engine::AudioOptions::Output::Device;
    }

    std::error_code ec;
    if (!std::filesystem::is_directory(eo.builtinDir, ec)) {
        std::fprintf(stderr, "ostrel-ar: built-in resources folder %s does not exist\n", eo.builtinDir.c_str());
        return 2;
    }

    std::optional<DriveScript> script;
    if (!o.script.empty()) {
        auto loaded = DriveScript::load(o.script);
        if (!loaded) {
            std::fprintf(stderr, "ostrel-ar: %s\n", loaded.error().text().c_str());
            return 2;
        }
        script = std::move(*loaded);
    }

    if (!std::filesystem::is_regular_file(eo.packagedDir / "updatesetting.json", ec)) {
        std::fprintf(stderr,
                     "ostrel-ar: the packaged data folder %s %s: the app starts without its content (build the demo "
                     "content with scripts/build build, or give --packaged)\n",
                     eo.packagedDir.c_str(), std::filesystem::is_directory(eo.packagedDir, ec) ? "holds no updatesetting.json" : "does not exist");
    }

    registerAppTypes();
    TerminalView terminal(stdout);
    engine::Engine engine(eo);
    const auto known = knownSettings(engine.deployment());
    for (const auto& kv : o.settings) {
        engine.deployment().applyOverride(kv);
        const std::string key = kv.substr(0, kv.find('='));
        if (!known.count(key)) {
            std::string names;
            for (const auto& k : known) names += (names.empty() ? "" : ", ") + k;
            std::fprintf(stderr, "ostrel-ar: warning: --set %s: no such setting; the known ones are %s\n", key.c_str(), names.c_str());
        }
    }
    if (!o.camera.empty()) {
        // A camera input that cannot be opened is an error line; the app runs on without frames.
        if (auto st = engine.ar().cameraInput(o.camera); !st) {
            engine::Log::Error("The camera input cannot be opened: {0}", st.error().text());
            std::fprintf(stderr, "ostrel-ar: the camera input cannot be opened: %s\n", st.error().text().c_str());
        }
    }
    if (!o.audioOut.empty() && !engine.audio().status()) {
        std::fprintf(stderr, "ostrel-ar: cannot write --audio-out %s\n", engine.audio().status().error().text().c_str());
        return 2;
    }
    // The sound file is complete once the run ends; a file that cannot be finished is an error.
    auto finishSound = [&](int status) {
        if (o.audioOut.empty()) return status;
        const double length = engine.audio().outputTime();
        engine::Status st = engine.audio().finish();
        if (!st) {
            std::fprintf(stderr, "ostrel-ar: the sound file could not be written: %s\n", st.error().text().c_str());
            return status == 0 ? 1 : status;
        }
        std::printf("ostrel-ar: sound written to %s (%.2f s)\n", o.audioOut.c_str(), length);
        std::fflush(stdout);
        return status;
    };

    // With --window the renderer draws in the window's context and every frame is shown;
    // it is open before the first scene so that the scene sees the window's screen size.
    std::unique_ptr<engine::DesktopWindow> window;
    if (o.window) {
        auto opened = engine::DesktopWindow::open({}, engine.input(), engine.device());
        if (!opened) {
            std::fprintf(stderr, "ostrel-ar: --window needs a display: %s\n", opened.error().text().c_str());
            return 2;
        }
        window = std::move(*opened);
        // A link opens in the desktop's browser (headless runs only log it).
        engine.device().urlLauncher([](const std::string& url) { engine::openWithDesktop(url); });
        std::printf("ostrel-ar: window of %d x %d (%s)\n", window->framebufferWidth(), window->framebufferHeight(),
                    window->description().c_str());
    }

    // --stats: every frame's times, filed under the window shown last.
    FrameStats stats;
    std::uint64_t statsWindow = 0;
    struct StatsReport {
        FrameStats& stats;
        bool enabled;
        std::uint64_t& token;
        ~StatsReport() {
            if (token) Com::Ostrel::OstrelClientFrame::UIManager::WindowShown.remove(token);
            if (!enabled) return;
            std::fputs(stats.report().c_str(), stdout);
            std::fflush(stdout);
        }
    } statsReport{stats, o.stats, statsWindow};
    if (o.stats) {
        statsWindow = Com::Ostrel::OstrelClientFrame::UIManager::WindowShown.add([&stats](const std::string& name) { stats.screen(name); });
        engine.onFrameTimed([&stats](const engine::Engine::FrameTiming& t) { stats.add(t); });
    }

    if (!engine.loadFirstScene()) {
        std::fprintf(stderr, "ostrel-ar: no first scene to run in %s\n", eo.builtinDir.c_str());
        return 2;
    }
    std::printf("ostrel-ar: started in scene \"%s\"\n", engine::SceneManager::GetActiveScene().name().c_str());
    std::fflush(stdout);
    // With --log, a run that ends while frame tasks still wait lists them (name, owner, what
    // each waits on): the first thing to look at when a journey stalls.
    struct WaitingTasks {
        engine::Engine& engine;
        bool enabled;
        ~WaitingTasks() {
            if (!enabled) return;
            const auto waiting = engine.tasks().waiting();
            if (waiting.empty()) return;
            std::printf("ostrel-ar: %zu frame tasks still waiting:\n", waiting.size());
            for (const auto& t : waiting) {
                std::printf("  \"%s\" of %s: %s\n", t.name.c_str(), t.owner.c_str(), t.waitingOn.c_str());
            }
            std::fflush(stdout);
        }
    } waitingTasks{engine, o.log};

    const std::uint64_t startFrame = engine::Time::frameCount();
    // The screen renderer draws only when asked: a screenshot step takes the frame the Render
    // phase drew this frame, else draws the screen as it stands after the last frame (a first
    // frame is run when none has run yet). Headless runs without screenshots draw nothing.
    std::optional<engine::ScreenRenderer> rendererSlot;
    if (window) rendererSlot.emplace(*window);
    else rendererSlot.emplace();
    engine::ScreenRenderer& renderer = *rendererSlot;
    engine.attachRenderer(renderer);
    // Frame statistics measure the drawing too: a headless run then draws every frame.
    if (o.stats) renderer.renderEveryFrame = true;
    struct WriterReset {
        ~WriterReset() { DriveScript::screenshotWriter = nullptr; }
    } writerReset;
    DriveScript::screenshotWriter = [&](const std::filesystem::path& file) -> engine::Status {
        if (engine::Time::frameCount() == startFrame) engine.runFrame();
        renderer.readScreenAtEndOfFrame();
        if (auto saved = renderer.savePNG(file); !saved) return saved;
        std::printf("ostrel-ar: screenshot %s (%d x %d)\n", file.c_str(), renderer.frame().width, renderer.frame().height);
        std::fflush(stdout);
        return {};
    };
    // --frames and --seconds limit the whole run, a drive script included.
    const double startTime = engine::Time::unscaledTime();
    auto framesRun = [&] { return static_cast<long long>(engine::Time::frameCount() - startFrame); };
    auto report = [&](const char* how) {
        std::printf("ostrel-ar: %s after %llu frames (%.2f s of app time)\n", how,
                    static_cast<unsigned long long>(framesRun()), engine::Time::unscaledTime());
    };
    if (script) {
        // The limits hold for the whole run, script included; a window or --realtime paces
        // the script's frames by the wall clock too.
        DriveScript::Limit limit;
        limit.seconds = o.seconds;
        limit.frames = o.frames;
        limit.realtime = o.realtime || o.window;
        if (auto ran = script->run(engine, limit); !ran) {
            std::fprintf(stderr, "ostrel-ar: drive script %s\n", ran.error().text().c_str());
            std::printf("ostrel-ar: drive script failed after %llu frames\n",
                        static_cast<unsigned long long>(engine::Time::frameCount() - startFrame));
            return finishSound(3);
        }
        if (!script->stoppedAt().empty()) {
            std::printf("ostrel-ar: the %s limit ended the drive script at %s\n", o.frames ? "--frames" : "--seconds",
                        script->stoppedAt().c_str());
            report("stopped");
            return finishSound(0);
        }
        if (!o.frames && !o.seconds && !o.realtime) {
            report(engine.quitRequested() ? "quit" : "script done");
            return finishSound(0);
        }
        // What is left of the limits after the script.
        if (o.frames) o.frames = std::max(0LL, *o.frames - framesRun());
        if (o.seconds) o.seconds = std::max(0.0, *o.seconds - (engine::Time::unscaledTime() - startTime));
        if ((o.frames && *o.frames == 0) || (o.seconds && *o.seconds <= 1e-9)) {
            report(engine.quitRequested() ? "quit" : "stopped");
            return finishSound(0);
        }
    }
    if (o.window) o.realtime = true;  // a window is for someone to look at
    if (o.frames) {
        if (o.realtime) {
            engine.runRealtime(0, *o.frames);
        } else {
            for (long long i = 0; i < *o.frames && !engine.quitRequested(); ++i) engine.runFrame();
        }
    } else if (o.seconds) {
        if (o.realtime) engine.runRealtime(*o.seconds);
        else if (*o.seconds > 0) engine.runFor(*o.seconds);
    } else if (o.realtime) {
        engine.runRealtime(0);  // until the app quits
    } else {
        engine.runFor(10.0);  // a headless run without limits stops after 10 s of app time
    }
    report(engine.quitRequested() ? "quit" : "stopped");
    return finishSound(0);
}
