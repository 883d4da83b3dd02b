#pragma once
// Drive scripts: plain text, one step a line, "#" starts a comment. The frame loop runs
// between steps.
//
//   wait 1.5                 run 1.5 s of app time (at most a day)
//   frames 10                run 10 frames (at most 2147483647)
//   until-log TEXT [S]       run until a log line containing TEXT appears (at most S s, 30 by default;
//                            at most a day). Lines logged since the previous step began count
//                            (a line logged in the frames of a tap just before), as with expect;
//                            the matched line and those before it are used up
//   tap PATH                 press and release the primary pointer on the centre of a UI node
//                            (PATH's first name anywhere among active objects, the rest below it);
//                            it fails, saying why, on a node that is inactive, clipped by its
//                            scroll view or mask, or covered by another node at its centre
//   touch began|moved|ended ID X Y     one raw touch event at a screen position
//   drag X1 Y1 X2 Y2         the primary pointer pressed at one screen position, moved to the
//                            other over 10 frames and released there (a list scrolled by a finger)
//   key back                 press and release the back key
//   target found NAME [POSE] / target lost NAME   the scripted tracking source reports a target
//                            of the running AR session (POSE: x,y,z[,rx,ry,rz], the target's
//                            centre in the camera's view and its tilt in degrees; by default it
//                            faces the camera 1.5 in front); subscribers hear of it in the next frame
//   camera FILE|DIR          what the cameras show: an image, or a folder of images one a frame
//                            in name order (the picture stays on the last)
//   screenshot FILE          write the current screen as PNG
//   quit
//
// The steps run frames on virtual time (engine/runtime/Engine.h): each frame begins once the
// work the machine promised has come back, so a script replays the same way on every machine.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace engine {
class Engine;
}

namespace Com::Ostrel::App {

struct DriveStep {
    int line = 0;
    std::string text;               // the line as written, for messages
    std::vector<std::string> words;  // the step name first
};

class DriveScript {
public:
    // Parses a script; a malformed line is the error ("line N: ...").
    static engine::Result<DriveScript> parse(const std::string& text);
    static engine::Result<DriveScript> load(const std::filesystem::path& file);

    const std::vector<DriveStep>& steps() const { return steps_; }

    // How long a run may last, in app time and in frames, counted from the start of run().
    struct Limit {
        std::optional<double> seconds;
        std::optional<long long> frames;
        bool realtime = false;  // frames paced by the wall clock (--realtime, --window)
    };
    // Runs the steps in order. Succeeds when every step passed, the app quit, or a limit was
    // reached (then in the middle of a step if need be: stoppedAt() names it); otherwise the
    // error names the step and why.
    engine::Status run(engine::Engine& engine, Limit limit);
    engine::Status run(engine::Engine& engine) { return run(engine, Limit{}); }
    // The step a limit stopped the last run at ("step 3 (wait 100)"); empty when none did.
    const std::string& stoppedAt() const { return stoppedAt_; }

    // Screen captures come with the renderer; until one is attached, screenshot steps fail.
    inline static std::function<engine::Status(const std::filesystem::path&)> screenshotWriter;

private:
    engine::Status runStep(engine::Engine& engine, const DriveStep& step);
    // One frame of a step, unless a limit has been reached (then false and timeUp_).
    bool frame(engine::Engine& engine) const;
    void runFrames(engine::Engine& engine, long long count) const;
    void runFor(engine::Engine& engine, double seconds) const;
    bool runUntil(engine::Engine& engine, const std::function<bool()>& condition, double seconds) const;
    bool limitReached() const;

    std::vector<DriveStep> steps_;
    // The lines logged while the script runs, from the start of the previous step on (until-log).
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
    std::size_t previousStepLines_ = 0;
    std::optional<double> endTime_;
    std::optional<std::uint64_t> endFrame_;
    bool realtime_ = false;
    mutable bool timeUp_ = false;
    std::string stoppedAt_;
};

}  // namespace Com::Ostrel::App
