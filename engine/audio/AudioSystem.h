#pragma once
// The sound of a run: every enabled audio source, the listener (the main camera) and one
// output.
//
// Outputs:
//   Silent     nothing is heard; sources still keep their time (tests, headless runs)
//   Device     the default sound device through OpenAL; when there is none, silent
//   Loopback   OpenAL's loopback renderer, driven by the app's clock: each frame renders exactly
//              the frame's share of samples, into a WAV file and/or a sink, so a run on virtual
//              time gives the same samples every time
//
// Once a frame the frame loop calls advanceTo() with the app's clock: the output takes the
// sources as the frame left them (a clip started this frame begins at the first sample of
// the frame's share), renders the frame's samples, then every playing source moves on by the
// frame's time. So a clip started when outputTime() reads T sits at T seconds into the WAV.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

class AudioSource;
class AudioOutput;

struct AudioOptions {
    enum class Output { Silent, Device, Loopback };
    Output output = Output::Silent;
    // Loopback: the WAV file to write (16-bit stereo; empty: none) and a sink that receives
    // each frame's samples (interleaved stereo floats; may be empty).
    std::filesystem::path file;
    std::function<void(std::span<const float>)> sink;
    int sampleRate = 48000;
};

class AudioSystem {
public:
    explicit AudioSystem(AudioOptions options = {});
    ~AudioSystem();  // finishes the output
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    static AudioSystem* current();
    static void setCurrent(AudioSystem* system);

    // Whether the output asked for opened (Device without a device is not an error: the run
    // is silent). A Loopback output whose file cannot be written is an error, and the system
    // is silent.
    const Status& status() const { return status_; }
    // "silent", "device <name>", "loopback" or "loopback to <file>".
    const std::string& outputName() const { return outputName_; }
    int sampleRate() const { return options_.sampleRate; }

    // Seconds of app time the output has been given so far.
    double outputTime() const { return static_cast<double>(rendered_) / options_.sampleRate; }
    std::int64_t renderedFrames() const { return rendered_; }

    // The audio step of a frame: `appTime` is the app's clock at the end of the frame.
    void advanceTo(double appTime);

    // Ends the output: a WAV file is complete (and in place) once this returns without an
    // error. Later frames are silent.
    Status finish();

    std::size_t sourceCount() const { return sources_.size(); }

private:
    friend class AudioSource;
    void add(AudioSource* source);
    void remove(AudioSource* source);

    AudioOptions options_;
    Status status_;
    std::string outputName_;
    std::unique_ptr<AudioOutput> output_;
    std::vector<AudioSource*> sources_;
    double appTime_ = 0;
    std::int64_t rendered_ = 0;
};

}  // namespace engine
