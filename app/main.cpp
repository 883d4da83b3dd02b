// ostrel-ar: runs the app headless, printing what it shows and does.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "app/AppOptions.h"
#include "app/DriveScript.h"
#include "app/TerminalView.h"
#include "app/AppTypes.h"
#include "engine/ar/ArSystem.h"
#include "engine/core/Log.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/core/Time.h"

using namespace Com::Ostrel::App;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto parsed = parseAppOptions(args, error);
    if (!parsed) {
        std::fprintf(stderr, "ostrel-ar: %s\n%s", error.c_str(), appUsage().c_str());
        return 2;
    }
    AppOptions& o = *parsed;
    if (o.help) {
        std::fputs(appUsage().c_str(), stdout);
        return 0;
    }

    // The app's log is diagnostics: off on the console unless asked for.
    engine::Log::consoleEnabled(false);
    std::mutex outMutex;
    if (o.log) {
        engine::Log::addSink([&outMutex](engine::LogLevel level, const std::string& text) {
            std::lock_guard lock(outMutex);
            std::printf("[%s] %s\n", engine::toString(level).data(), text.c_str());
            std::fflush(stdout);
        });
    }
    std::shared_ptr<std::ofstream> logFile;
    if (!o.logFile.empty()) {
        logFile = std::make_shared<std::ofstream>(o.logFile, std::ios::app);
        if (!*logFile) {
            std::fprintf(stderr, "ostrel-ar: cannot open log file %s\n", o.logFile.c_str());
            return 2;
        }
        engine::Log::addSink([logFile](engine::LogLevel level, const std::string& text) {
            *logFile << "[" << engine::toString(level) << "] " << text << '\n';
            logFile->flush();
        });
    }

    auto dataRoot = defaultDataRoot();
    engine::EngineOptions eo;
    eo.builtinDir = o.builtin.empty() ? dataRoot / "builtin" : o.builtin;
    eo.packagedDir = o.packaged.empty() ? defaultPackagedFolder() : o.packaged;
    eo.writableDir = o.writable.empty() ? defaultWritableFolder() : o.writable;
    eo.fps = o.fps;
    eo.platform = o.platform;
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
        std::string scriptError;
        script = DriveScript::load(o.script, scriptError);
        if (!script) {
            std::fprintf(stderr, "ostrel-ar: %s\n", scriptError.c_str());
            return 2;
        }
    }

    registerAppTypes();
    TerminalView terminal(stdout);
    engine::Engine engine(eo);
    for (const auto& kv : o.settings) engine.deployment().applyOverride(kv);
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
    // The screen renderer composes only when asked: a screenshot step takes the frame the Render
    // phase composed this frame, else composes the screen as it stands after the last frame (a
    // first frame is run when none has run yet). Headless runs without screenshots draw nothing.
    engine::ScreenRenderer renderer;
    renderer.attach(engine);
    // The camera picture shows under the UI (for as long as the renderer is there).
    struct PictureFeed {
        engine::Engine& engine;
        std::uint64_t token;
        ~PictureFeed() { engine.ar().pictureChanged.remove(token); }
    } pictureFeed{engine, engine.ar().pictureChanged.add([&renderer](const std::shared_ptr<engine::Texture>& picture) {
                      renderer.cameraImage(picture);
                  })};
    struct WriterReset {
        ~WriterReset() { DriveScript::screenshotWriter = nullptr; }
    } writerReset;
    DriveScript::screenshotWriter = [&](const std::filesystem::path& file, std::string& why) {
        if (engine::Time::frameCount() == startFrame) engine.runFrame();
        renderer.readScreenAtEndOfFrame();
        if (!renderer.savePNG(file, &why)) return false;
        std::printf("ostrel-ar: screenshot %s (%d x %d)\n", file.c_str(), renderer.frame().width, renderer.frame().height);
        std::fflush(stdout);
        return true;
    };
    if (script) {
        std::string scriptError;
        if (!script->run(engine, scriptError)) {
            std::fprintf(stderr, "ostrel-ar: drive script %s\n", scriptError.c_str());
            std::printf("ostrel-ar: drive script failed after %llu frames\n",
                        static_cast<unsigned long long>(engine::Time::frameCount() - startFrame));
            return finishSound(3);
        }
        if (!o.frames && !o.seconds && !o.realtime) {
            std::printf("ostrel-ar: %s after %llu frames (%.2f s of app time)\n",
                        engine.quitRequested() ? "quit" : "script done",
                        static_cast<unsigned long long>(engine::Time::frameCount() - startFrame),
                        engine::Time::unscaledTime());
            return finishSound(0);
        }
    }
    if (o.frames) {
        if (o.realtime) {
            engine.runRealtime(0, *o.frames);
        } else {
            engine.runFrames(static_cast<int>(*o.frames));
        }
    } else if (o.seconds) {
        if (o.realtime) engine.runRealtime(*o.seconds);
        else engine.runFor(*o.seconds);
    } else if (o.realtime) {
        engine.runRealtime(0);  // until the app quits
    } else {
        engine.runFor(10.0);  // a headless run without limits stops after 10 s of app time
    }
    std::printf("ostrel-ar: %s after %llu frames (%.2f s of app time)\n",
                engine.quitRequested() ? "quit" : "stopped",
                static_cast<unsigned long long>(engine::Time::frameCount() - startFrame), engine::Time::unscaledTime());
    return finishSound(0);
}
