#pragma once
// The engine: owns the world and every service, and runs the frame loop.
//
// One frame, in this order:
//   1. time advances
//   2. input events of the frame apply
//   3. UI pointer events dispatch                      (FramePhase::UIEvents hooks)
//   4. completed asynchronous work is delivered        (posted work, scene loads, hooks)
//   5. fixed steps run (0.02 s each)                   (FixedStep tasks, hooks)
//   6. the AR engine updates                           (FramePhase::AR hooks)
//   7. components get onFirstFrame, then onFrame
//   8. waiting frame tasks resume
//   9. tweens advance; animators, audio and video      (animators, then sound, then FramePhase::Animation hooks)
//  10. the frame renders                               (FramePhase::Render hooks)
//  11. end-of-frame tasks resume
//  12. destroyed objects are freed
// Tests drive it with virtual time (runFrame, runFrames, runFor, runUntil: every frame lasts
// exactly 1/frame rate); the executable paces frames by the wall clock (runRealtime). Nothing
// in a frame sleeps or blocks.
//
// Virtual time is replayed exactly: a frame on virtual time begins only once every result
// the machine itself promised before it has arrived (MainThreadQueue::expectPost, local:
// worker jobs, file reads, the tracker's look at a camera frame), so what a frame sees never
// depends on how fast the machine is or how many cores it has; real work takes no app time.
// That wait is bounded by kPromisedWaitLimit of real time a frame, after which the frame goes
// on with a warning (a job that waits for the main thread would otherwise never let it). An
// answer from a network peer is waited for up to kRemoteFrameWait a frame, so that it arrives
// within a few frames as it would on a device, and a peer that stalls never stops app time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"

namespace engine {

class World;
class TaskScheduler;
class TweenManager;
class MainThreadQueue;
class Workers;
class SceneManager;
class BuiltinResources;
class AssetDatabase;
class Input;
class Device;
class Settings;
class DeploymentSettings;
class EventSystem;
namespace ar {
class ArSystem;
}

class AnimatorSystem;

struct EngineOptions {
    std::filesystem::path builtinDir = "data/builtin";
    std::filesystem::path writableDir;  // empty: a run without stored data (settings kept in memory)
    std::filesystem::path packagedDir;
    // Frames per second. 0 follows the app's target frame rate (60 until it sets one); a
    // positive value fixes it whatever the app asks for.
    int fps = 0;
    std::string platform;  // reported platform name; empty keeps the device default
    std::string appVersion = "0.1.0";
    // Where sound goes (silent unless asked for).
    AudioOptions audio;
    // Every AR session looks at its camera frames with the image tracker (beside the scripted
    // source), the targets' features cached in the writable folder's "TargetCache".
    bool imageTracking = true;
    // The moment the app's clock (Device::localTime) starts at; from there it runs with app
    // time, so a run on virtual time shows the same times whenever it is replayed. Unset: the
    // wall clock when the engine starts, and in a run paced by the wall clock the wall clock
    // itself.
    std::optional<std::chrono::system_clock::time_point> clockStart;
};

class ScreenRenderer;

class Engine final : public FrameHooks {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool hasCurrent();

    const EngineOptions& options() const { return options_; }
    World& world() { return *world_; }
    TaskScheduler& tasks() { return *tasks_; }
    TweenManager& tweens() { return *tweens_; }
    SceneManager& scenes() { return *scenes_; }
    BuiltinResources& builtin() { return *builtin_; }
    AssetDatabase& assets() { return *assets_; }
    Input& input() { return *input_; }
    Device& device() { return *device_; }
    Settings& settings() { return *settings_; }
    // Read from "deployment.json" in the packaged data folder at start.
    DeploymentSettings& deployment() { return *deployment_; }
    // Thread-safe hand-over of finished work into the delivery phase.
    const std::shared_ptr<MainThreadQueue>& mainThread() { return mainThread_; }
    void post(std::function<void()> work);
    // The worker threads: the one way work leaves the main thread (Workers.h).
    Workers& workers() { return *workers_; }
    // The UI event system (pointer events), run in the UIEvents phase.
    EventSystem& eventSystem() { return *eventSystem_; }
    // The AR service (sessions, camera inputs, tracking backends), run in the AR phase.
    ar::ArSystem& ar() { return *ar_; }
    // Animators and sound, moved on in the Animation phase (animators first).
    AnimatorSystem& animators() { return *animators_; }
    AudioSystem& audio() { return *audio_; }

    // The length of one frame at the current frame rate.
    double frameTime() const;
    int frameRate() const;

    void runFrame();
    void runFrames(int count);
    static constexpr std::chrono::milliseconds kPromisedWaitLimit{20000};
    static constexpr std::chrono::milliseconds kRemoteFrameWait{10};
    // Runs frames until `seconds` of app time have passed (or the app quits).
    void runFor(double seconds);
    // Runs frames until `condition` holds (tested after each frame, and once before the
    // first); false when `limitSeconds` of app time pass first or the app quits.
    bool runUntil(const std::function<bool()>& condition, double limitSeconds);
    // Runs frames paced by the wall clock for `seconds` of app time, or for `maxFrames`
    // frames when that is not negative (both unset: until the app quits).
    // One frame paced by the wall clock: it lasts the wall time since the previous paced frame
    // (one frame's time for the first and after a stall), clipped so that the app time does not
    // pass `endAppTime`, and the call returns at the frame's wall-clock deadline.
    void runPacedFrame(std::optional<double> endAppTime = std::nullopt);
    void runRealtime(double seconds, long long maxFrames = -1);

    bool quitRequested() const;

    // Subsystems of other areas (UI events, AR, animation, rendering) hook into their phase.
    std::uint64_t addPhaseHook(FramePhase phase, std::function<void()> hook) override;
    void removePhaseHook(std::uint64_t token) override;

    // Where the wall time of a frame went: the frame's work before drawing (input, tasks,
    // tweens, animation), drawing, and handing the frame to a window.
    struct FrameTiming {
        double update = 0, draw = 0, present = 0;
        double total() const { return update + draw + present; }
    };
    // Called after every frame with its timing (one observer; empty: none).
    void onFrameTimed(std::function<void(const FrameTiming&)> observer) { frameTimed_ = std::move(observer); }
    // Takes the settings of the asset readers and of the requests (caBundle) from the
    // deployment settings (called by loadFirstScene, after the command line's overrides).
    void applyReaderSettings();
    // Loads the build's first scene at once; false when the build lists none.
    bool loadFirstScene();

    // Draws the app's screen with `renderer`: hooks it into the Render phase and shows the AR
    // service's camera picture under the 3D pass and the UI. The renderer must not outlive the
    // engine.
    void attachRenderer(ScreenRenderer& renderer);

private:
    void runHooks(FramePhase phase);
    // Before a frame on virtual time: waits until every promised result has arrived.
    void awaitPromised();
    void runFrameOf(double seconds);

    EngineOptions options_;
    std::function<void(const FrameTiming&)> frameTimed_;
    // The wall-clock pacing of runPacedFrame.
    bool paced_ = false;
    std::chrono::steady_clock::time_point pacedLast_, pacedNext_;
    std::unique_ptr<AssetDatabase> assets_;
    std::shared_ptr<BuiltinResources> builtin_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<DeploymentSettings> deployment_;
    std::unique_ptr<TaskScheduler> tasks_;
    std::unique_ptr<TweenManager> tweens_;
    std::shared_ptr<MainThreadQueue> mainThread_;
    Log::Delivery previousLog_;  // where log sinks were called before this engine
    std::shared_ptr<Workers> workers_;
    std::unique_ptr<World> world_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<EventSystem> eventSystem_;
    std::unique_ptr<ar::ArSystem> ar_;
    std::unique_ptr<AnimatorSystem> animators_;
    std::unique_ptr<AudioSystem> audio_;
    struct Hook {
        std::uint64_t token;
        FramePhase phase;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks_;
    std::uint64_t nextHook_ = 1;
    double fixedAccumulator_ = 0;
    bool scratchWritable_ = false;
    Engine* previous_ = nullptr;
};

}  // namespace engine
