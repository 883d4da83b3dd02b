/*
 * Builds the services in order of dependency, drives them through frames and takes them down
 * again. All frames end up in runFrameOf and differ in the seconds they are given: runFrame passes
 * the fixed frame time after waiting for promised results, runPacedFrame the measured wall time.
 * Other subsystems join a frame through phase hooks. runFrames, runFor, runUntil and runRealtime
 * decide when to stop and look for a quit between frames, so a frame once begun is completed.
 */
#include "engine/runtime/Engine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "engine/ar/ArSystem.h"
#include "engine/ar/ImageTrackingBackend.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ModelAsset.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/scene/SceneManager.h"
#include "engine/core/World.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "engine/device/Settings.h"
#include "engine/input/Input.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/QuitSignals.h"
#include "engine/runtime/EngineTypes.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"
#include "engine/core/Workers.h"
#include "engine/render/ScreenRenderer.h"
#include "engine/runtime/Tween.h"
#include "engine/ui/EventSystem.h"

namespace engine {

namespace {
// Engines may nest: the constructor keeps the former pointer in previous_ and the destructor puts
// it back, so they must be destroyed in reverse order of creation.
Engine* currentEngine = nullptr;
constexpr double kFixedStep = 0.02;
constexpr int kMaxFixedStepsPerFrame = 10;

std::filesystem::path makeScratchFolder() {
    // mkdtemp replaces the X characters in place, so the path is built in a string of its own that
    // can be written to and then returned.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch data folder");
    return pattern;
}
}  // namespace

// The order matters: a service takes references to ones built before it, and most are also
// published through setCurrent as soon as they exist, so that later constructors can reach them.
Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    if (options_.writableDir.empty()) {
        options_.writableDir = makeScratchFolder();
        scratchWritable_ = true;
    }
    std::error_code ec;
    // The error_code form does not throw on a file system error: without the folder the engine
    // still starts, with an error in the log.
    std::filesystem::create_directories(options_.writableDir, ec);
    if (ec) Log::Error("Cannot create the writable data folder {0}: {1}", options_.writableDir.string(), ec.message());

    previous_ = currentEngine;
    currentEngine = this;
    registerEngineTypes();
    Time::reset();

    assets_ = std::make_unique<AssetDatabase>();
    AssetDatabase::setCurrent(assets_.get());
    builtin_ = std::make_shared<BuiltinResources>(options_.builtinDir);
    assets_->addResolver(builtin_);

    input_ = std::make_unique<Input>();
    Input::setCurrent(input_.get());
    device_ = std::make_unique<Device>(options_.writableDir, options_.appVersion);
    if (!options_.platform.empty()) device_->platformName(options_.platform);
    // The app's clock runs with app time from its start.
    device_->appClockStart(options_.clockStart.value_or(std::chrono::system_clock::now()));
    Device::setCurrent(device_.get());
    settings_ = std::make_unique<Settings>(options_.writableDir / "settings.json");
    Settings::setCurrent(settings_.get());
    deployment_ = std::make_unique<DeploymentSettings>();
    if (!options_.packagedDir.empty()) deployment_->load(options_.packagedDir / "deployment.json");
    DeploymentSettings::setCurrent(deployment_.get());

    tasks_ = std::make_unique<TaskScheduler>();
    TaskScheduler::setCurrent(tasks_.get());
    tweens_ = std::make_unique<TweenManager>();
    TweenManager::setCurrent(tweens_.get());
    mainThread_ = std::make_shared<MainThreadQueue>();
    MainThreadQueue::setCurrent(mainThread_.get());
    // Log sinks run on this thread from now on (Log.h).
    previousLog_ = Log::deliverOn(mainThread_);
    HttpClient::userAgent("ostrel-ar/" + options_.appVersion);
    workers_ = std::make_shared<Workers>(mainThread_, Workers::defaultThreadCount());
    Workers::setCurrent(workers_.get());

    world_ = std::make_unique<World>();
    World::setCurrent(world_.get());
    scenes_ = std::make_unique<SceneManager>(*world_, *builtin_);
    SceneManager::setCurrent(scenes_.get());
    // EventSystem here and ArSystem below receive an engine that is still being built. Their
    // constructors may use the services created above, but the members set further down are still
    // null.
    eventSystem_ = std::make_unique<EventSystem>(*this, *input_);
    EventSystem::setCurrent(eventSystem_.get());
    ar_ = std::make_unique<ar::ArSystem>(*this, options_.packagedDir);
    ar::ArSystem::setCurrent(ar_.get());
    if (options_.imageTracking) ar::ImageTrackingBackend::install(*ar_, options_.writableDir / "TargetCache");
    animators_ = std::make_unique<AnimatorSystem>();
    AnimatorSystem::setCurrent(animators_.get());
    audio_ = std::make_unique<AudioSystem>(options_.audio);
    AudioSystem::setCurrent(audio_.get());
    if (!audio_->status()) Log::Error("No sound output: {0}", audio_->status().error().text());
}

Engine::~Engine() {
    // Closed before the world goes, so that work still being handed over is dropped and not run
    // against objects being destroyed.
    mainThread_->close();
    // Objects go first: their onDisable/onDestroy may still use every service (the workers
    // too: a component may wait for its own work to end).
    world_.reset();
    workers_->shutdown();
    // Lines the workers logged last (their deliveries were dropped with the queue) reach the
    // sinks here.
    Log::restoreDelivery(std::move(previousLog_));
    ar::ArSystem::setCurrent(nullptr);
    ar_.reset();
    audio_.reset();
    animators_.reset();
    eventSystem_.reset();
    scenes_.reset();
    // Tweens and tasks are ended while the settings, device, input and assets still exist, and
    // both are ended before either manager is freed.
    tweens_->killAll();
    tasks_->stopAll();
    tweens_.reset();
    tasks_.reset();
    World::setCurrent(nullptr);
    SceneManager::setCurrent(nullptr);
    Workers::setCurrent(nullptr);
    MainThreadQueue::setCurrent(nullptr);
    EventSystem::setCurrent(nullptr);
    Settings::setCurrent(nullptr);
    DeploymentSettings::setCurrent(nullptr);
    Device::setCurrent(nullptr);
    Input::setCurrent(nullptr);
    AssetDatabase::setCurrent(nullptr);
    settings_.reset();
    deployment_.reset();
    device_.reset();
    input_.reset();
    builtin_.reset();
    assets_.reset();
    // Only a folder this engine made itself is deleted; one named in the options stays. The
    // error_code form keeps a failed removal from throwing out of the destructor.
    if (scratchWritable_) {
        std::error_code ec;
        std::filesystem::remove_all(options_.writableDir, ec);
    }
    currentEngine = previous_;
}

Engine& Engine::current() {
    if (!currentEngine) throw std::logic_error("no engine is running");
    return *currentEngine;
}
bool Engine::hasCurrent() { return currentEngine != nullptr; }

void Engine::post(std::function<void()> work) { mainThread_->post(std::move(work)); }

// A positive option wins over the app's request. With fps 0, a request of 30 gives 30, and a
// request of 0 or less gives 60, so frameTime never divides by zero.
int Engine::frameRate() const {
    if (options_.fps > 0) return options_.fps;
    int requested = device_->targetFrameRate();
    return requested > 0 ? requested : 60;
}

double Engine::frameTime() const { return 1.0 / frameRate(); }

bool Engine::quitRequested() const { return device_->quitRequested(); }

// Tokens count up from 1 and are not reused, so a stale token removes nothing. Hooks of one phase
// run in the order they were added.
std::uint64_t Engine::addPhaseHook(FramePhase phase, std::function<void()> hook) {
    hooks_.push_back({nextHook_, phase, std::move(hook)});
    return nextHook_++;
}

void Engine::removePhaseHook(std::uint64_t token) {
    std::erase_if(hooks_, [token](const Hook& h) { return h.token == token; });
}

void Engine::runHooks(FramePhase phase) {
    if (hooks_.empty()) return;
    // Running over a copy lets a hook add or remove hooks. An added one first runs in a later
    // call; a removed one may still run in this round, so what it captures must live until the
    // round ends.
    auto snapshot = hooks_;
    for (auto& h : snapshot) {
        if (h.phase != phase) continue;
        try {
            h.fn();
        } catch (const std::exception& e) {
            Log::Error("Frame phase hook failed: {0}", e.what());
        }
    }
}

void Engine::awaitPromised() {
    if (!mainThread_->waitForExpected(kPromisedWaitLimit, kRemoteFrameWait)) return;
    // Only local promises are counted, so a late network answer alone brings no warning.
    if (int left = mainThread_->expectedPosts(Promised::Local); left > 0) {
        Log::Warning("A frame on virtual time waited {0} s for {1} promised results and goes on without them",
                     std::chrono::duration<double>(kPromisedWaitLimit).count(), left);
    }
}

void Engine::runFrame() {
    awaitPromised();
    runFrameOf(frameTime());
}

void Engine::runFrameOf(double seconds) {
    const auto started = std::chrono::steady_clock::now();
    if (QuitSignals::raised() && !quitRequested()) {
        Log::Info("Interrupted by a signal: the app quits");
        device_->quit();
    }
    // Time advances before anything else, because the steps below read the frame's times from it.
    Time::beginFrame(seconds);
    input_->applyFrame();
    runHooks(FramePhase::UIEvents);
    mainThread_->drain();
    scenes_->processPending();
    runHooks(FramePhase::AsyncDelivery);
    // In double precision, so that a frame of exactly one fixed step never drifts into none.
    fixedAccumulator_ += seconds * static_cast<double>(Time::timeScale());
    int steps = 0;
    // At 60 frames per second and time scale 1, the first frame leaves 0.0167 s and runs no step;
    // the second reaches 0.0333 s, runs one and keeps 0.0133 s. The sixth lands on 0.02 s, where
    // the small tolerance keeps rounding from losing the step.
    while (fixedAccumulator_ + 1e-7 >= kFixedStep && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= kFixedStep;
        ++steps;
        Time::advanceFixed();
        tasks_->resumeFixedStep();
        runHooks(FramePhase::FixedStep);
    }
    // At the cap the remaining time is dropped, so a slow frame does not burden the next ones with
    // catching up. From an empty accumulator, a frame of 0.25 s runs ten steps and gives up 0.05
    // s.
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;
    runHooks(FramePhase::AR);
    world_->runFrameHooks();
    tasks_->resumeFrameWaiters();
    tweens_->advance(Time::deltaTime(), Time::unscaledDeltaTime());
    animators_->advance(Time::deltaTime());
    // Sound is given a position in unscaled time, not a scaled delta, so the time scale does not
    // change its pace.
    audio_->advanceTo(Time::unscaledTime());
    runHooks(FramePhase::Animation);
    const auto drawing = std::chrono::steady_clock::now();
    ScreenRenderer* renderer = ScreenRenderer::current();
    // The value is discarded on purpose: taking it here clears what was gathered earlier, so the
    // reading after the frame covers this frame alone.
    if (renderer) renderer->takePresentSeconds();
    runHooks(FramePhase::Render);
    const auto drawn = std::chrono::steady_clock::now();
    tasks_->resumeEndOfFrame();
    runHooks(FramePhase::EndOfFrame);
    world_->freeDestroyed();
    if (frameTimed_) {
        FrameTiming t;
        t.present = renderer ? renderer->takePresentSeconds() : 0.0;
        // Presenting happens within the Render phase and is subtracted: 12 ms of rendering with 9
        // ms of presenting counts as 3 ms of drawing. The clamp keeps rounding from making it
        // negative.
        t.draw = std::max(0.0, std::chrono::duration<double>(drawn - drawing).count() - t.present);
        // Update is the time on both sides of drawing, so end-of-frame tasks and the freeing of
        // objects count here too.
        t.update = std::chrono::duration<double>(drawing - started).count() +
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - drawn).count();
        frameTimed_(t);
    }
}

void Engine::runFrames(int count) {
    for (int i = 0; i < count && !quitRequested(); ++i) runFrame();
}

void Engine::runFor(double seconds) {
    // The tolerance in the loop keeps a rounding error in the summed frame times from adding a
    // frame: 0.1 s at 60 frames per second takes 6 frames, not 7.
    const double end = Time::unscaledTime() + seconds;
    while (!quitRequested() && Time::unscaledTime() + 1e-9 < end) runFrame();
}

bool Engine::runUntil(const std::function<bool()>& condition, double limitSeconds) {
    const double end = Time::unscaledTime() + limitSeconds;
    // Tested before the quit check, so a condition that already holds gives true even when the app
    // has quit.
    if (condition()) return true;
    while (!quitRequested() && Time::unscaledTime() + 1e-9 < end) {
        runFrame();
        if (condition()) return true;
    }
    return false;
}

void Engine::runPacedFrame(std::optional<double> endAppTime) {
    using Clock = std::chrono::steady_clock;
    if (!paced_) {
        // Paced by the wall clock, the app's clock is the wall clock (unless a start was given).
        if (!options_.clockStart) device_->appClockStart(std::nullopt);
        paced_ = true;
        pacedLast_ = pacedNext_ = Clock::now();
    }
    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - pacedLast_).count();
    pacedLast_ = now;
    // The first frame, and frames after a long stall, count one frame's time.
    if (elapsed <= 0 || elapsed > 0.25) elapsed = frameTime();
    // A run that ends at an app time ends exactly there.
    if (endAppTime) elapsed = std::min(elapsed, std::max(0.0, *endAppTime - Time::unscaledTime()));
    // Goes straight to runFrameOf without awaitPromised: on the wall clock, results are taken in
    // whichever frame they arrive.
    runFrameOf(elapsed);
    // Counted from the previous deadline and not from now, so that late wake-ups do not add up
    // over many frames.
    pacedNext_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameTime()));
    auto after = Clock::now();
    if (pacedNext_ > after) {
        // Pacing between frames; nothing inside a frame waits.
        std::this_thread::sleep_until(pacedNext_);
    } else {
        // A missed deadline is forgiven, not made up by a burst of frames without sleep. If the
        // deadline was at 16.7 ms and the work ended at 30 ms, the next one is at about 46.7 ms.
        pacedNext_ = after;
    }
}

void Engine::runRealtime(double seconds, long long maxFrames) {
    const double endAppTime = Time::unscaledTime() + seconds;
    long long frames = 0;
    // A frame limit takes precedence over the seconds, and a limit of 0 runs nothing. Without a
    // limit, seconds of 0 or less run until the app quits.
    auto more = [&] {
        if (maxFrames >= 0) return frames < maxFrames;
        return seconds <= 0 || Time::unscaledTime() + 1e-9 < endAppTime;
    };
    while (!quitRequested() && more()) {
        ++frames;
        // The end time is passed on only when the seconds bound the run; frames of a counted run
        // are not shortened.
        runPacedFrame(seconds > 0 && maxFrames < 0 ? std::optional<double>(endAppTime) : std::nullopt);
    }
}

void Engine::attachRenderer(ScreenRenderer& renderer) {
    renderer.attach(*this);
    // The callback holds a plain pointer to the ArSystem, which the engine's destructor frees, so
    // it must not be called after that.
    renderer.cameraImageSource([ar = ar_.get()] { return ar->picture(); });
}

void Engine::applyReaderSettings() {
    // The certificate authorities of every HTTPS request, when the deployment has its own.
    HttpClient::caBundle(deployment_->get("caBundle", ""));
    // How many pixels one model's images may decode to (the deployment setting, after any
    // command-line override).
    if (auto text = deployment_->get("modelMaxPixels")) {
        auto pixels = parseNumber<std::uint64_t>(*text);
        // Zero parses but is refused like text that is no number; the budget then stays as it was,
        // and the log names it.
        if (pixels && *pixels > 0) {
            ModelAsset::pixelBudget(*pixels);
        } else {
            Log::Error("The setting modelMaxPixels \"{0}\" is not a positive whole number; models keep {1} pixels",
                       *text, ModelAsset::pixelBudget());
        }
    }
}

bool Engine::loadFirstScene() {
    // Comes before the load so that the first scene's models and requests already follow these
    // settings.
    applyReaderSettings();
    const auto& build = scenes_->buildScenes();
    if (build.empty()) {
        Log::Error("The build lists no scenes (Scenes/build.json)");
        return false;
    }
    scenes_->loadNow(build.front(), LoadSceneMode::Single);
    Log::Info("Scene loaded: {0}", build.front());
    return true;
}

}  // namespace engine
