/*
 * Routes the app's sound calls to two SoundManagers, one for music and one for plain sounds. The
 * static calls that play or stop go through Instance(), which makes the scene object when needed;
 * onCreate registers it and sets up both managers.
 */
#include "app/audio/AudioManager.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Com::Ostrel::App {

AudioManager* AudioManager::Instance() {
    if (!s_instance) {
        auto* o = engine::SceneObject::create("AudioManager");
        auto* m = o->addComponent<AudioManager>();
        s_instance = engine::Ref<AudioManager>(m);
    }
    return s_instance.get();
}

void AudioManager::InitAudioManager() { Instance(); }

void AudioManager::onCreate() {
    // Registered before the hook runs, so a hook that calls Instance() gets this object. The
    // managers are made only after the hook.
    s_instance = engine::Ref<AudioManager>(this);
    if (AudioManagerInit) AudioManagerInit();
    musicManager = engine::Ref<SoundManager>(GiveGameNode<SoundManager>("MusicManager"));
    audioManager = engine::Ref<SoundManager>(GiveGameNode<SoundManager>("AudioManager"));
    musicManager->resPath = "Season/";
    audioManager->resPath = "Season/";
    musicManager->loop = true;
    // A starting volume for new controllers; PlayMusic replaces it with its own volume argument.
    musicManager->value = 0.08f;
    musicManager->AbleSpatializer = false;
}

void AudioManager::onDestroy() {
    // Another AudioManager being destroyed leaves the registered one in place.
    if (s_instance.get() == this) s_instance = engine::Ref<AudioManager>();
}

void AudioManager::PlayMusic(const std::string& soundname, const glm::vec3& pos, float volume) {
    if (soundname.empty()) {
        engine::Log::Error("播放无效声音PlayMusic");
        return;
    }
    Instance();
    // An empty name has returned by now and leaves the music running, whereas a name without a
    // clip stops it and plays nothing.
    StopMusic();
    if (musicManager) musicManager->PlaySingleSound(soundname, pos, volume, true);
}

void AudioManager::StopMusic() {
    Instance();
    if (musicManager) musicManager->StopSingleSound();
}

std::shared_ptr<engine::AudioClip> AudioManager::PlaySound(const std::string& soundname) {
    if (soundname.empty()) {
        engine::Log::Error("播放无效声音PlaySound");
        return nullptr;
    }
    Instance();
    return audioManager ? audioManager->PlayAudio(soundname, 1.0f, false) : nullptr;
}

void AudioManager::StopSound(const std::string&) {
    Instance();
    if (audioManager) audioManager->StopAudio();
}

}  // namespace Com::Ostrel::App
