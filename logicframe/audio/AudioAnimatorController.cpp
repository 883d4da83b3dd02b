/*
 * Plays narration, effects and music on three separate audio sources, drives animators and sends
 * out captions. The sources are made in onCreate, and the named play calls all end in
 * PlayTargetSound, which looks the clip up and returns its length; that length then times the
 * caption. Lookups ask the app resources first and the built-in resources second, and give null
 * after logging an error when both fail. Instance and CaptionShown are static and so shared by all
 * controllers.
 */
#include "logicframe/audio/AudioAnimatorController.h"

#include "clientframe/resources/AppResources.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/runtime/Engine.h"
#include "logicframe/catalog/TableData.h"

namespace Com::Ostrel::WebARLogicFrame {

namespace {
constexpr const char* kPlayerTemplate = "AudioPlayer";

// Null while no engine is current, so each caller tests the result before using it.
engine::BuiltinResources* builtin() { return engine::Engine::hasCurrent() ? &engine::Engine::current().builtin() : nullptr; }
}  // namespace

// Instance is set before the channels exist, so code that reaches the controller in between can
// meet empty channel references; PlayTargetSound answers those with a warning and 0.
void AudioAnimatorController::onCreate() {
    Instance = engine::Ref<AudioAnimatorController>(this);
    VoiceOverAudio = engine::Ref<engine::AudioSource>(createChannel("VoiceOverAudio"));
    EffectAudio = engine::Ref<engine::AudioSource>(createChannel("EffectAudio"));
    BgmAudio = engine::Ref<engine::AudioSource>(createChannel("BgmAudio"));
}

void AudioAnimatorController::onDestroy() {
    // Cleared only if it still points here. If A is created, then B, and A is destroyed, Instance
    // goes on naming B.
    if (Instance.get() == this) Instance = engine::Ref<AudioAnimatorController>();
}

engine::AudioSource* AudioAnimatorController::createChannel(const std::string& channelName) {
    // The template through the resource manager when there is one (a pack may carry its own),
    // else straight from the built-in resources.
    engine::SceneObject* player = nullptr;
    // The built-in template is tried only when there is no resource manager. If the manager exists
    // but yields no node, the channel goes straight to the plain object below.
    if (OstrelClientFrame::AppResources::Instance) {
        if (auto* node = CreateGamePrefab(kPlayerTemplate, this, channelName)) player = &node->sceneObject();
    } else if (auto* b = builtin()) {
        if (auto tpl = b->loadTemplate(kPlayerTemplate)) {
            player = tpl->instantiate();
            if (player) {
                // CreateGamePrefab is handed the name and parent; an object instantiated directly
                // needs both set here.
                player->name(channelName);
                player->transform().setParent(&transform(), false);
            }
        }
    }
    // Remembered so that a missing template logs one warning and not two: the plain object created
    // below has no audio source either.
    const bool fromTemplate = player != nullptr;
    if (!player) {
        engine::Log::Warning("The object template \"AudioPlayer\" is missing: the channel {0} is a plain audio source", channelName);
        player = engine::SceneObject::create(channelName, &transform());
    }
    auto* source = player->getComponent<engine::AudioSource>();
    if (!source) {
        if (fromTemplate) {
            engine::Log::Warning("The object template \"AudioPlayer\" carries no audio source: the channel {0} gets a plain one",
                                 channelName);
        }
        source = player->addComponent<engine::AudioSource>();
    }
    return source;
}

// ---- Animators ----

void AudioAnimatorController::AnimPlayAnimation(engine::Animator* anim, const std::string& animName) {
    if (anim) anim->play(animName);
}

void AudioAnimatorController::SetTrigger(engine::Animator* anim, const std::string& triggerName) {
    if (anim) anim->setTrigger(triggerName);
}

void AudioAnimatorController::SetBool(engine::Animator* anim, const std::string& paraName, bool value) {
    if (anim) anim->setBool(paraName, value);
}

void AudioAnimatorController::SetTriggerWithSound(engine::Animator* anim, const std::string& triggerName,
                                                  const std::string& soundName) {
    // With no animator the trigger is skipped, but the sound still plays.
    SetTrigger(anim, triggerName);
    if (!soundName.empty()) PlayEffectSound(soundName);
}

float AudioAnimatorController::GetAnimClipTime(engine::Animator* anim) {
    if (!anim) {
        engine::Log::Warning("GetAnimClipTime: there is no animator");
        return 0;
    }
    auto clips = anim->getCurrentAnimatorClipInfo(0);
    if (clips.empty()) {
        engine::Log::Warning("GetAnimClipTime: no clip plays on the first layer of {0}", anim->name());
        return 0;
    }
    // When several clips are reported for the layer, the first one supplies both the logged name
    // and the length.
    engine::Log::Info(clips.front().clipName);
    return clips.front().length;
}

// ---- Channels ----

float AudioAnimatorController::PlayTargetSound(engine::AudioSource* audioSource, const std::string& soundname) {
    if (soundname.empty()) return 0;  // the channel goes on as it was
    if (!audioSource) {
        engine::Log::Warning("No audio source to play {0} on", soundname);
        return 0;
    }
    // Stopping comes before the lookup, so the old sound ends even when the new clip is not found.
    audioSource->stop();
    auto clip = GiveAuidoClip(soundname);
    audioSource->clip(clip);
    // A missing clip counts as 0 seconds, the same result as an empty name or a missing source.
    const float cliptime = clip ? clip->length() : 0;
    audioSource->play();
    return cliptime;
}

float AudioAnimatorController::PlayVoiceOverSound(const std::string& soundname) { return PlayTargetSound(VoiceOverAudio.get(), soundname); }

float AudioAnimatorController::PlayEffectSound(const std::string& soundname) { return PlayTargetSound(EffectAudio.get(), soundname); }

float AudioAnimatorController::PlayBgmSound(const std::string& soundname, bool isLoop) {
    const float cliptime = PlayTargetSound(BgmAudio.get(), soundname);
    // Set whatever the play step did, so even a call with an empty name changes the loop flag.
    if (BgmAudio) BgmAudio->loop = isLoop;
    return cliptime;
}

float AudioAnimatorController::PlaySoundWithMessage(const std::string& soundname, const std::string& message) {
    const float cliptime = PlayVoiceOverSound(soundname);
    // The caption is sent even when the sound is missing, then with a duration of 0.
    CreateTextInfo(message, cliptime);
    return cliptime;
}

void AudioAnimatorController::PlaySoundWithAnimMessage(const engine::OrderedMap<std::string, std::string>& para,
                                                       engine::Animator* anim) {
    // Stays 0 when the row has no "soundname". A row with a 3 second sound and a message sends the
    // caption with 3; the message alone sends it with 0.
    float cliptime = 0;
    if (const std::string* sound = para.get("soundname")) cliptime = PlayVoiceOverSound(*sound);
    if (const std::string* message = para.get("message")) CreateTextInfo(*message, cliptime);
    if (anim) {
        const std::string* state = para.get("animatorstate");
        // An empty "animatorstate" counts as absent, so both cases play "default".
        AnimPlayAnimation(anim, state && !state->empty() ? *state : std::string("default"));
    }
}

void AudioAnimatorController::CreateTextInfo(const std::string& text, float time) {
    // Resolved once, so the static listeners and the caption window receive the same text.
    const std::string shown = TableData::CheckRichText(text);
    CaptionShown.invoke(shown, time);
    if (TextInfoCall) TextInfoCall(shown, time);
}

void AudioAnimatorController::stopAndClear(engine::AudioSource* source) {
    if (!source) return;
    source->stop();
    // Taking the clip away as well means a later play on this source cannot restart the old sound.
    source->clip(nullptr);
}

void AudioAnimatorController::StopAllSound() {
    // The first pass silences all three channels before the second takes any clip away.
    for (auto* s : {VoiceOverAudio.get(), EffectAudio.get(), BgmAudio.get()}) {
        if (s) s->stop();
    }
    for (auto* s : {VoiceOverAudio.get(), EffectAudio.get(), BgmAudio.get()}) stopAndClear(s);
}

void AudioAnimatorController::StopVoiceOverAudio() { stopAndClear(VoiceOverAudio.get()); }

void AudioAnimatorController::StopEffectAudio() { stopAndClear(EffectAudio.get()); }

// ---- Lookups ----

std::shared_ptr<engine::AudioClip> AudioAnimatorController::GiveAuidoClip(const std::string& soundname) {
    std::shared_ptr<engine::AudioClip> clip;
    if (auto* res = OstrelClientFrame::AppResources::Instance.get()) clip = res->GiveAudioClip(soundname);
    if (!clip) {
        // For the name "click" the fallback path is "Audio/click"; the app resources get the bare
        // name.
        if (auto* b = builtin()) clip = b->load<engine::AudioClip>("Audio/" + soundname);
    }
    if (!clip) engine::Log::Error("Error:丢失声音文件:" + soundname);
    return clip;
}

std::shared_ptr<engine::VideoClip> AudioAnimatorController::GiveVideoClip(const std::string& videoname) {
    engine::Log::Info("执行视频加载:" + videoname);
    std::shared_ptr<engine::VideoClip> clip;
    if (auto* res = OstrelClientFrame::AppResources::Instance.get()) clip = res->GiveVideoClip(videoname);
    // Logged before the built-in fallback and whether or not a clip was found, so this line marks
    // the end of the first lookup, not a success.
    engine::Log::Info("完成视频加载,执行播放:" + videoname);
    if (!clip) {
        if (auto* b = builtin()) clip = b->load<engine::VideoClip>("Video/" + videoname);
    }
    if (!clip) engine::Log::Error("Error:丢失视频文件:" + videoname);
    return clip;
}

std::shared_ptr<engine::Sprite> AudioAnimatorController::GiveSpriteToSpriteRender(const std::string& imagename) {
    std::shared_ptr<engine::Sprite> sprite;
    if (auto* res = OstrelClientFrame::AppResources::Instance.get()) sprite = res->LoadSprite(imagename);
    if (!sprite) {
        // Same order as the sound lookup, with the folder "UIIcon/"; callers must expect null.
        if (auto* b = builtin()) sprite = b->load<engine::Sprite>("UIIcon/" + imagename);
    }
    if (!sprite) engine::Log::Error("Error:丢失图片文件:" + imagename);
    return sprite;
}

}  // namespace Com::Ostrel::WebARLogicFrame
