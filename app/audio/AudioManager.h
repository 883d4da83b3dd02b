#pragma once
// The app's sound singleton: a root scene object "AudioManager", made on first use, with two
// sound managers, "MusicManager" (looping, quiet) and "AudioManager" (plain sounds), both
// falling back to the built-in "Season/" folder. Its state is static; the operations make
// the singleton when it is not there.
#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <string>

#include "app/audio/SoundController.h"
#include "app/audio/SoundManager.h"
#include "clientframe/node/GameNode.h"
#include "engine/assets/AudioClip.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::App {

class AudioManager : public OstrelClientFrame::GameNode {
public:
    inline static engine::Ref<AudioManager> s_instance;
    inline static engine::Ref<SoundManager> musicManager;
    inline static engine::Ref<SoundManager> audioManager;
    // Optional hooks: run when the singleton is made, and for each controller made by a
    // manager whose AbleSpatializer is on. Nothing in the app sets them.
    inline static std::function<void()> AudioManagerInit;
    inline static std::function<void(SoundController*)> AudioManagerInitSoundController;

    static AudioManager* Instance();
    static void InitAudioManager();

    // Stops the music, then plays the name looping as the music manager's single sound.
    static void PlayMusic(const std::string& soundname, const glm::vec3& pos, float volume);
    static void StopMusic();
    // Plays the name on the sound manager's plain controller at volume 1, once.
    static std::shared_ptr<engine::AudioClip> PlaySound(const std::string& soundname);
    // Stops the sound manager's plain controller (the name is not used).
    static void StopSound(const std::string& soundname = {});

protected:
    void onCreate() override;
    void onDestroy() override;
};

}  // namespace Com::Ostrel::App
