/*
 * Plays sounds by name on SoundControllers. The play methods fetch the clip first and leave the
 * controllers untouched when there is none. Single, plain and positioned playback each keep one
 * controller, so a new sound there replaces the last one. The PlaySound overloads draw on the pool
 * instead: a controller moves from soundPool to soundControllers, and its OverAction brings it
 * back through SaveSoundContoller.
 */
#include "app/audio/SoundManager.h"

#include <algorithm>

#include "clientframe/resources/AppResources.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::App {

// The settings are copied once, so changing loop, value or spatialBlend later does not reach
// controllers already made. InitSpatializer comes last so that its hook sees a source that is set
// up.
SoundController* SoundManager::CreateSoundController(const std::string& name) {
    auto* sc = GiveGameNode<SoundController>(name);
    engine::AudioSource* src = sc->audioSource();
    src->loop = loop;
    src->volume = value;
    src->rolloffMode = engine::AudioRolloffMode::Linear;
    src->spatialBlend = spatialBlend;
    sc->InitSpatializer(AbleSpatializer);
    return sc;
}

SoundController* SoundManager::GiveSoundController() {
    SoundController* sc = nullptr;
    // Takes the controller that has been idle longest. With a pool of a destroyed one, A and B,
    // the first is dropped, A is returned and B stays.
    while (!sc && !soundPool.empty()) {
        sc = soundPool.front().get();  // a destroyed one reads as none and is passed over
        soundPool.erase(soundPool.begin());
    }
    if (sc) sc->active(true);
    else sc = CreateSoundController("SoundController");
    soundControllers.emplace_back(sc);
    return sc;
}

// Expects a controller that is in use: the pool is not searched, so one already there would be
// listed twice. Null is ignored.
void SoundManager::SaveSoundContoller(SoundController* sc) {
    if (!sc) return;
    sc->Stop();
    sc->Clear();
    sc->active(false);
    auto it = std::find_if(soundControllers.begin(), soundControllers.end(), [sc](const auto& r) { return r.get() == sc; });
    if (it != soundControllers.end()) soundControllers.erase(it);
    soundPool.emplace_back(sc);
}

// With resPath "Season/" the name "bell" is looked up as "bell" in the app resources, then as
// "Season/bell" in the built-in ones. The first error is logged even when the second lookup
// succeeds.
std::shared_ptr<engine::AudioClip> SoundManager::GiveAuidoClip(const std::string& soundname) {
    std::shared_ptr<engine::AudioClip> clip;
    if (auto* res = OstrelClientFrame::AppResources::Instance.get()) clip = res->GiveAudioClip(soundname);
    if (!clip) {
        engine::Log::Error("Error:未找到包内声音文件:" + soundname);
        if (engine::Engine::hasCurrent()) clip = engine::Engine::current().builtin().load<engine::AudioClip>(resPath + soundname);
    }
    if (!clip) engine::Log::Error("Error:丢失声音文件:" + soundname);
    return clip;
}

void SoundManager::PlaySingleSound(const std::string& soundname, const glm::vec3& pos, float volume, bool isloop) {
    auto clip = GiveAuidoClip(soundname);
    if (!clip) return;
    if (!singleContoller) singleContoller = engine::Ref<SoundController>(CreateSoundController("SingleSoundController"));
    SoundController* sc = singleContoller.get();
    // The volume here and the loop flag below override what CreateSoundController copied from the
    // manager.
    sc->SetVolume(volume);
    sc->PlayerSound(clip);
    sc->transform().position(pos);
    sc->Loop(isloop);
}

void SoundManager::StopSingleSound() {
    // The controller and its clip are kept; the next PlaySingleSound reuses the controller.
    if (singleContoller) singleContoller->Stop();
}

// Unlike PlaySingleSound it sets no position, so the controller stays where its node is.
std::shared_ptr<engine::AudioClip> SoundManager::PlayAudio(const std::string& soundname, float volume, bool isloop) {
    auto clip = GiveAuidoClip(soundname);
    if (!clip) return nullptr;
    if (!audioContoller) audioContoller = engine::Ref<SoundController>(CreateSoundController("AudioManager"));
    SoundController* sc = audioContoller.get();
    sc->SetVolume(volume);
    sc->PlayerSound(clip);
    sc->Loop(isloop);
    return clip;
}

void SoundManager::StopAudio() {
    if (audioContoller) audioContoller->Stop();
}

SoundController* SoundManager::pooled(const std::shared_ptr<engine::AudioClip>& clip, bool setUp, float volume, bool isloop) {
    SoundController* sc = GiveSoundController();
    engine::Ref<SoundManager> self(this);
    // Set before playback starts, so the way back to the pool is in place when the sound ends. The
    // Ref turns the action into a no-op once the manager is gone. A looping sound does not end by
    // itself, so its controller stays in use until it is stopped.
    sc->OverAction = [self](SoundController* over) {
        if (self) self->SaveSoundContoller(over);
    };
    if (setUp) {
        sc->Loop(isloop);
        sc->SetVolume(volume);
    }
    sc->PlayerSound(clip);
    return sc;
}

std::shared_ptr<engine::AudioClip> SoundManager::PlaySound(const std::string& soundname) { return PlaySound(soundname, glm::vec3(0.0f)); }

std::shared_ptr<engine::AudioClip> SoundManager::PlaySound(const std::string& soundname, const glm::vec3& pos) {
    auto clip = GiveAuidoClip(soundname);
    if (!clip) return nullptr;
    // With setUp false the volume 0 and the loop flag passed here are ignored.
    SoundController* sc = pooled(clip, false, 0, false);
    // A reused controller may still have the target of its previous sound, and onFrame would then
    // move it away from pos.
    sc->target = {};
    sc->transform().position(pos);
    return clip;
}

void SoundManager::PlaySound(const std::string& soundname, const glm::vec3& pos, float volume, bool isloop) {
    auto clip = GiveAuidoClip(soundname);
    if (!clip) return;
    SoundController* sc = pooled(clip, true, volume, isloop);
    sc->target = {};
    sc->transform().position(pos);
}

void SoundManager::PlaySound(const std::string& soundname, engine::Transform* target, SoundController*& result, float volume,
                             bool isloop) {
    // Cleared first, so the caller does not keep an old pointer when the clip is missing. A
    // controller returned here belongs to this sound only until playback ends; after that the pool
    // may give it to another.
    result = nullptr;
    auto clip = GiveAuidoClip(soundname);
    if (!clip) return;
    SoundController* sc = pooled(clip, true, volume, isloop);
    sc->target = engine::Ref<engine::Transform>(target);
    // Places the controller at once instead of waiting for its next onFrame. Without a target it
    // stays where it last was.
    if (target) sc->transform().position(target->position());
    result = sc;
}

void SoundManager::PlaySound(const std::string& soundname, engine::Transform* target, engine::SceneObject*& result,
                             float volume, bool isloop) {
    // The overload above does the work; this one only turns its controller into the scene object.
    SoundController* sc = nullptr;
    PlaySound(soundname, target, sc, volume, isloop);
    result = sc ? &sc->sceneObject() : nullptr;
}

std::shared_ptr<engine::AudioClip> SoundManager::PlayTargetSound(const std::string& soundname, const glm::vec3& pos, bool isloop) {
    auto clip = GiveAuidoClip(soundname);
    if (!clip) return nullptr;
    if (!TargetSoundContoller) {
        // A plain child: only its spatial blend comes from the manager.
        auto* sc = GiveGameNode<SoundController>("TargetSoundContoller");
        sc->audioSource()->spatialBlend = spatialBlend;
        TargetSoundContoller = engine::Ref<SoundController>(sc);
    }
    SoundController* sc = TargetSoundContoller.get();
    // No volume is set, so the source keeps the one it has.
    sc->Loop(isloop);
    sc->PlayerSound(clip);
    sc->transform().position(pos);
    return clip;
}

// Moves the positioned sound while it plays. Before the first PlayTargetSound there is nothing to
// move, and each later PlayTargetSound sets the position anew.
void SoundManager::ChangeTargetSoundPos(const glm::vec3& pos) {
    if (TargetSoundContoller) TargetSoundContoller->transform().position(pos);
}

// The name is not used: whatever the positioned controller is playing stops.
void SoundManager::StopTargetSound(const std::string&) {
    if (TargetSoundContoller) TargetSoundContoller->Stop();
}

}  // namespace Com::Ostrel::App
