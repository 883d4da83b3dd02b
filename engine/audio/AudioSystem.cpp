/*
 * Drives the registered sources by the app's clock and passes them to the sound output, if there
 * is one. Sources add and remove themselves through the current system when they are enabled and
 * disabled. Each step syncs the output, renders the frames that have come due and then advances
 * the sources, so rendering starts from their positions at the beginning of the step. Without an
 * output the clock and the sources still move on.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Camera.h"

namespace engine {

namespace {
AudioSystem* currentSystem = nullptr;
constexpr int kMinRate = 8000, kMaxRate = 192000;
}  // namespace

AudioSystem::AudioSystem(AudioOptions options) : options_(std::move(options)), outputName_("silent") {
    using Output = AudioOptions::Output;
    if (options_.output == Output::Silent) return;
    if (options_.sampleRate < kMinRate || options_.sampleRate > kMaxRate) {
        status_ = Error("sound output", fmt::format("a sample rate of {} Hz is not possible", options_.sampleRate));
        // The rate is still used to count due frames in advanceTo, so a usable value replaces the
        // rejected one.
        options_.sampleRate = 48000;
        return;
    }
    auto out = options_.output == Output::Device ? AudioOutput::openDevice()
                                                 : AudioOutput::openLoopback(options_.sampleRate, options_.file, options_.sink);
    if (!out) {
        // A machine without a sound device is a normal case and is only logged, while a loopback
        // that was asked for and fails is kept as an error.
        if (options_.output == Output::Device) {
            Log::Info("No sound: {0}", out.error().text());
        } else {
            status_ = out.error();
        }
        return;
    }
    output_ = std::move(*out);
    outputName_ = output_->name();
}

AudioSystem::~AudioSystem() {
    Status st = finish();
    if (!st) Log::Error("Cannot finish the sound output: {0}", st.error().text());
    if (currentSystem == this) currentSystem = nullptr;
}

AudioSystem* AudioSystem::current() { return currentSystem; }
void AudioSystem::setCurrent(AudioSystem* system) { currentSystem = system; }

void AudioSystem::add(AudioSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioSystem::remove(AudioSource* source) {
    auto it = std::find(sources_.begin(), sources_.end(), source);
    if (it == sources_.end()) return;
    sources_.erase(it);
    // The output looks up its voice by the source's instance id, so this must run while the source
    // still exists.
    if (output_) output_->release(*source);
}

void AudioSystem::advanceTo(double appTime) {
    // A clock that goes backwards is ignored. An unchanged time still syncs, so new settings reach
    // the output.
    if (!std::isfinite(appTime) || appTime < appTime_) return;
    const double seconds = appTime - appTime_;
    appTime_ = appTime;
    // Counted from the total time so that rounding does not add up: at 48000 Hz, steps of 1/90
    // second give 533, 534 and 533 frames, exactly 1600 after three.
    const std::int64_t due = std::llround(appTime_ * options_.sampleRate) - rendered_;
    if (output_) {
        AudioListener listener;
        if (Camera* cam = Camera::main()) {
            listener.position = cam->transform().position();
            listener.rotation = cam->transform().rotation();
        }
        output_->sync(sources_, listener);
        if (due > 0) output_->render(due);
    }
    if (due > 0) rendered_ += due;
    // Advancing can stop sources; nothing it calls adds or removes any.
    for (AudioSource* s : sources_) s->advance(seconds);
}

Status AudioSystem::finish() {
    if (!output_) return {};
    Status st = output_->finish();
    output_.reset();
    outputName_ = "silent";
    return st;
}

}  // namespace engine
