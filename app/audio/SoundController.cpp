/*
 * Wraps one audio source in a node that can be placed, can follow a target and can report its end.
 * Control calls reach the source through audioSource(), which finds or adds it. onFrame compares
 * the playing state with the one it kept and runs OverAction when playing has turned into not
 * playing.
 */
#include "app/audio/SoundController.h"

#include "app/audio/AudioManager.h"
#include "engine/core/SceneObject.h"

namespace Com::Ostrel::App {

engine::AudioSource* SoundController::audioSource() {
    if (!source_) {
        auto* s = getComponent<engine::AudioSource>();
        source_ = engine::Ref<engine::AudioSource>(s ? s : addComponent<engine::AudioSource>());
    }
    return source_.get();
}

void SoundController::onCreate() { audioSource(); }

void SoundController::onFrame() {
    engine::AudioSource* src = audioSource();
    if (_lastPlayStatus && !(src && src->isPlaying()) && OverAction) {
        auto over = OverAction;  // the action may replace itself
        over(this);
    }
    // Read again after the action, which may have started another clip. Storing the state also
    // keeps one end from being reported twice.
    _lastPlayStatus = src && src->isPlaying();
    if (engine::Transform* t = target.get()) transform().position(t->position());
}

void SoundController::InitSpatializer(bool ableSpatializer) {
    if (ableSpatializer && AudioManager::AudioManagerInitSoundController) AudioManager::AudioManagerInitSoundController(this);
}

void SoundController::SetClip(std::shared_ptr<engine::AudioClip> clip) { audioSource()->clip(std::move(clip)); }

void SoundController::PlayerSound(std::shared_ptr<engine::AudioClip> clip) {
    engine::AudioSource* src = audioSource();
    src->clip(std::move(clip));
    src->time(0);
    src->play();
    // Set here and not left to onFrame, so a clip that finishes before the next frame still counts
    // as ended.
    _lastPlayStatus = true;
}

void SoundController::Clear() { audioSource()->clip(nullptr); }
void SoundController::Play() { audioSource()->play(); }
void SoundController::Pause() { audioSource()->pause(); }
// _lastPlayStatus is left alone, so the next onFrame takes a stopped sound for an ended one and
// runs OverAction.
void SoundController::Stop() { audioSource()->stop(); }
void SoundController::Loop(bool isloop) { audioSource()->loop = isloop; }
void SoundController::Mute(bool ismute) { audioSource()->mute = ismute; }
void SoundController::SetVolume(float volume) { audioSource()->volume = volume; }

}  // namespace Com::Ostrel::App
