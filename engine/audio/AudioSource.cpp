/*
 * Keeps the playback state of a source as plain numbers, with no call to the sound output.
 * Position is counted in clip frames and moved by advance, so a source runs and ends the same way
 * when nothing is heard. The generation tells the output to start afresh; pausing and looping
 * leave it unchanged.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace engine {

void AudioSource::clip(std::shared_ptr<AudioClip> value) {
    if (value == clip_) return;
    stop();
    clip_ = std::move(value);
    // Needed even after stop(), which returns early for a source already stopped at 0.
    ++generation_;
}

void AudioSource::play() {
    if (!clip_) return;
    if (!isActiveAndEnabled()) {
        Log::Warning("Cannot play {0} on {1}: the audio source is disabled", clip_->name(), name());
        return;
    }
    if (state_ == State::Playing) position_ = 0;
    state_ = State::Playing;
    ++generation_;
    Started.invoke(*this);
}

void AudioSource::stop() {
    if (state_ == State::Stopped && position_ == 0) return;
    state_ = State::Stopped;
    position_ = 0;
    ++generation_;
}

void AudioSource::pause() {
    if (state_ != State::Playing) return;
    state_ = State::Paused;
}

void AudioSource::unPause() {
    if (state_ != State::Paused) return;
    state_ = State::Playing;
}

float AudioSource::time() const {
    if (!clip_ || clip_->sampleRate() <= 0) return 0;
    return static_cast<float>(position_ / clip_->sampleRate());
}

void AudioSource::time(float seconds) {
    if (!clip_) return;
    if (!std::isfinite(seconds)) seconds = 0;
    const double frames = static_cast<double>(clip_->frameCount());
    // Times outside the clip are clamped: for 1000 frames at 500 Hz, 3 seconds gives 1000 and -1
    // gives 0.
    position_ = std::clamp(static_cast<double>(seconds) * clip_->sampleRate(), 0.0, frames);
    ++generation_;
}

void AudioSource::advance(double seconds) {
    if (state_ != State::Playing || !clip_) return;
    const double frames = static_cast<double>(clip_->frameCount());
    position_ += seconds * clip_->sampleRate();
    // Within a millionth of a frame of the end is the end: app time is summed frame by frame.
    if (position_ + 1e-6 < frames) return;
    // The remainder is kept, so 1200 in a clip of 1000 goes on near 200. The generation stays,
    // because the output loops by itself.
    if (loop && frames > 0) {
        position_ = std::fmod(position_ + 1e-6, frames);
        if (position_ < 1e-6) position_ = 0;
        return;
    }
    state_ = State::Stopped;
    position_ = 0;
    ++generation_;
}

void AudioSource::onEnable() {
    if (AudioSystem* audio = AudioSystem::current()) audio->add(this);
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    stop();
    if (AudioSystem* audio = AudioSystem::current()) audio->remove(this);
}

}  // namespace engine
