#pragma once
// Where the audio system's sources are heard: the OpenAL outputs (a device, the loopback
// renderer) behind one interface. Only engine/audio uses it.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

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

// The ear: the main camera's world position and rotation (x right, y up, z forward).
struct AudioListener {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// How a source is heard from the listener this frame.
struct AudioMix {
    float gain = 1;                     // volume, mute and distance together
    glm::vec3 direction{0, 0, 1};       // unit vector in the listener's space (z forward)
};
AudioMix mixOf(const AudioSource& source, const AudioListener& listener);

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Takes every source as it stands now (state, clip, time, settings, position).
    virtual void sync(const std::vector<AudioSource*>& sources, const AudioListener& listener) = 0;
    // Renders the next `frames` frames (the loopback renderer; a device plays by itself).
    virtual void render(std::int64_t frames) = 0;
    // The source is gone: its voice goes.
    virtual void release(const AudioSource& source) = 0;
    virtual Status finish() = 0;
    virtual std::string name() const = 0;

    // The default device; an error when there is none.
    static Result<std::unique_ptr<AudioOutput>> openDevice();
    // The loopback renderer at `sampleRate`, stereo, into the WAV `file` (when not empty) and
    // the `sink` (when set).
    static Result<std::unique_ptr<AudioOutput>> openLoopback(int sampleRate, const std::filesystem::path& file,
                                                             std::function<void(std::span<const float>)> sink);
};

}  // namespace engine
