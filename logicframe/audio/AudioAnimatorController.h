#pragma once
// The scene-wide sound and animation controller: three channels (narration, effects, music),
// animator shortcuts, captions, and the name lookups of sounds, videos and images that content
// modules use. Modules reach it through Instance, the controller created last.
//
// Each channel is a child node made from the object template "AudioPlayer" (an object with an
// audio source), named "VoiceOverAudio", "EffectAudio" and "BgmAudio"; when the template is
// missing (or carries no audio source) the channel is a plain audio source and a warning says
// so. A channel plays one clip at a time: starting one stops what it played. The channels are
// independent of one another.
//
// The operations that report a clip's length (the narration's, to time its caption) return it
// in seconds; a caller that has no use for it ignores it. An empty sound name changes nothing
// and gives 0. A sound that cannot be found (in the resources, then the built-in "Audio/")
// logs "Error:丢失声音文件:" with its name and leaves the channel stopped without a clip.
#include <functional>
#include <memory>
#include <string>

#include "clientframe/node/GameNode.h"
#include "engine/anim/Animator.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/VideoClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Action.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::WebARLogicFrame {

class AudioAnimatorController : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<AudioAnimatorController> Instance;
    // Every caption as it is sent, with its duration, whether or not a window takes it (the
    // terminal of a headless run shows them).
    inline static engine::Action<const std::string&, float> CaptionShown;

    engine::Ref<engine::AudioSource> VoiceOverAudio;
    engine::Ref<engine::AudioSource> EffectAudio;
    engine::Ref<engine::AudioSource> BgmAudio;
    // Receives captions (text, seconds); set by the window that shows them; may be empty.
    std::function<void(const std::string&, float)> TextInfoCall;

    // ---- Animators (each does nothing without an animator) ----
    void AnimPlayAnimation(engine::Animator* anim, const std::string& animName);
    void SetTrigger(engine::Animator* anim, const std::string& triggerName);
    void SetBool(engine::Animator* anim, const std::string& paraName, bool value);
    // Sets the trigger, then plays the sound on the effect channel when it is named.
    void SetTriggerWithSound(engine::Animator* anim, const std::string& triggerName, const std::string& soundName);
    // Logs the name of the clip playing on the animator's first layer and gives its length in
    // seconds; 0 (with a warning) when nothing plays there.
    float GetAnimClipTime(engine::Animator* anim);

    // ---- Channels (each gives the clip's length in seconds) ----
    float PlayVoiceOverSound(const std::string& soundname);
    float PlayEffectSound(const std::string& soundname);
    // Plays on the music channel, then sets the channel's loop flag.
    float PlayBgmSound(const std::string& soundname, bool isLoop);
    // The common step: stop the source, look the clip up, set it, start it.
    float PlayTargetSound(engine::AudioSource* audioSource, const std::string& soundname);
    // Narration with its caption, the clip's length as the caption's duration.
    float PlaySoundWithMessage(const std::string& soundname, const std::string& message);
    // A voice row: "soundname" narrated, "message" as its caption, and the animator (when
    // given) plays "animatorstate", or the state "default" when the row names none.
    void PlaySoundWithAnimMessage(const engine::OrderedMap<std::string, std::string>& para, engine::Animator* anim);
    // The caption's text resolved through the text tables ("#name"), passed to TextInfoCall.
    void CreateTextInfo(const std::string& text, float time);
    void StopAllSound();
    void StopVoiceOverAudio();
    void StopEffectAudio();

    // ---- Lookups: the app resources, then the built-in resources ----
    std::shared_ptr<engine::AudioClip> GiveAuidoClip(const std::string& soundname);
    std::shared_ptr<engine::VideoClip> GiveVideoClip(const std::string& videoname);
    std::shared_ptr<engine::Sprite> GiveSpriteToSpriteRender(const std::string& imagename);

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    engine::AudioSource* createChannel(const std::string& channelName);
    static void stopAndClear(engine::AudioSource* source);
};

}  // namespace Com::Ostrel::WebARLogicFrame
