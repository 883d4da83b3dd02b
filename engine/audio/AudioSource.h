#pragma once
// An audio source: plays one clip at a time from its scene object's position.
//
// Its playback time advances with the app's clock, once a frame after the frame's own work
// (the audio step of the frame loop), and a clip that does not loop stops by itself at its
// end: time() goes back to 0 and isPlaying() turns false. A time scale slows animations, never
// sound. While paused the time stands still and isPlaying() is false.
//
// What a source sounds like is read from its fields every frame: volume (0 to 1), mute, loop,
// and how far it is spatial: spatialBlend 0 plays it in the middle at its volume, 1 places it
// where its object is as heard from the main camera (the listener), fading with distance by
// its roll-off (logarithmic: minDistance / distance beyond minDistance, at most to
// maxDistance; linear: from full at minDistance to silent at maxDistance); values between
// mix the two.
//
// Playing needs the component enabled on an active object: a disabled source cannot start, and
// a source that is disabled (or whose object is deactivated or destroyed) stops.
#include <cstdint>
#include <memory>

#include "engine/assets/AudioClip.h"
#include "engine/core/Action.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSystem;

enum class AudioRolloffMode : std::int32_t { Logarithmic = 0, Linear = 1 };

class AudioSource : public Component {
public:
    // Raised each time a source starts a clip from play() (not when it resumes from a pause).
    inline static Action<AudioSource&> Started;

    bool loop = false;
    bool mute = false;
    // Starts the clip whenever the source becomes enabled.
    bool playOnAwake = false;
    float volume = 1;
    float spatialBlend = 0;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    float minDistance = 1;
    float maxDistance = 500;
    // Kept for content that sets it; every source is mixed.
    std::int32_t priority = 128;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops what played.
    void clip(std::shared_ptr<AudioClip> value);

    // Starts the clip from the current time (0 after a stop); a source that plays starts over.
    // Nothing happens without a clip.
    void play();
    void stop();
    void pause();
    // Goes on from where pause() stopped (nothing when not paused).
    void unPause();
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }

    // Seconds into the clip (0 without one); setting moves there, within the clip's length.
    float time() const;
    void time(float seconds);
    std::int64_t timeSamples() const { return static_cast<std::int64_t>(position_); }

    // ---- What the output reads ----
    enum class State { Stopped, Playing, Paused };
    State state() const { return state_; }
    // The position in clip frames.
    double position() const { return position_; }
    // Changes whenever the output must start this source afresh (a play, a move in time, a new
    // clip, a stop).
    std::uint64_t generation() const { return generation_; }

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class AudioSystem;
    // The audio step: the clip moves on by `seconds`.
    void advance(double seconds);

    std::shared_ptr<AudioClip> clip_;
    State state_ = State::Stopped;
    double position_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace engine
