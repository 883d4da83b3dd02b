#pragma once
// A pooled sound: a node whose scene object carries its own audio source. Each frame it
// notices a playback that has ended (the source was playing at the end of the previous frame
// and is not now; a paused source counts as ended) and runs OverAction, and it follows its
// target's world position when it has one.
#include <functional>
#include <memory>

#include "clientframe/node/GameNode.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

class SoundController : public OstrelClientFrame::GameNode {
public:
    // Run with this controller when a playback that was running has ended; may be empty.
    std::function<void(SoundController*)> OverAction;
    bool _lastPlayStatus = false;
    // When set, the controller moves to this transform's world position every frame.
    engine::Ref<engine::Transform> target;

    // The source on the controller's own scene object (added when it has none).
    engine::AudioSource* audioSource();

    // Passes the controller to AudioManager::AudioManagerInitSoundController when asked and set.
    void InitSpatializer(bool ableSpatializer);
    void SetClip(std::shared_ptr<engine::AudioClip> clip);
    // Sets the clip, rewinds to 0 and starts it, marked as playing so that its end is noticed.
    void PlayerSound(std::shared_ptr<engine::AudioClip> clip);
    // Removes the clip.
    void Clear();
    void Play();
    void Pause();
    void Stop();
    void Loop(bool isloop);
    void Mute(bool ismute);
    void SetVolume(float volume);

protected:
    void onCreate() override;
    void onFrame() override;

private:
    engine::Ref<engine::AudioSource> source_;
};

}  // namespace Com::Ostrel::App
