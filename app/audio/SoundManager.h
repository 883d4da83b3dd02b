#pragma once
// A sound manager: one controller for single (music) playback, one for positioned playback,
// one for plain sounds, and a pool of controllers for sounds that may overlap. A pooled
// controller goes back to the pool when its playback ends, and the next sound takes it again.
//
// Clips come from the app resources; one that is not there logs "Error:未找到包内声音文件:"
// with its name and is loaded from the built-in resources at resPath + name; when still
// missing, "Error:丢失声音文件:" with the name, and nothing plays.
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/audio/SoundController.h"
#include "clientframe/node/GameNode.h"
#include "engine/assets/AudioClip.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

class SoundManager : public OstrelClientFrame::GameNode {
public:
    engine::Ref<SoundController> singleContoller;       // "SingleSoundController", made on first use
    engine::Ref<SoundController> TargetSoundContoller;  // "TargetSoundContoller", made on first use
    engine::Ref<SoundController> audioContoller;        // "AudioManager", made on first use
    std::vector<engine::Ref<SoundController>> soundPool;         // idle (inactive)
    std::vector<engine::Ref<SoundController>> soundControllers;  // in use
    // Given to each controller the manager makes.
    bool loop = false;
    float spatialBlend = 0;
    std::string resPath;
    float value = 1.0f;
    bool AbleSpatializer = false;

    // A new controller on a child node of that name, with this manager's settings and a linear
    // roll-off.
    SoundController* CreateSoundController(const std::string& name);
    // A pooled controller (or a new "SoundController"), marked in use.
    SoundController* GiveSoundController();
    // Stops it, clears its clip, deactivates it and returns it to the pool.
    void SaveSoundContoller(SoundController* sc);
    std::shared_ptr<engine::AudioClip> GiveAuidoClip(const std::string& soundname);

    void PlaySingleSound(const std::string& soundname, const glm::vec3& pos, float volume, bool isloop);
    void StopSingleSound();
    std::shared_ptr<engine::AudioClip> PlayAudio(const std::string& soundname, float volume, bool isloop);
    void StopAudio();
    // Pooled playback at a position (the origin when none is given), with whatever volume and
    // loop flag the pooled controller last had.
    std::shared_ptr<engine::AudioClip> PlaySound(const std::string& soundname);
    std::shared_ptr<engine::AudioClip> PlaySound(const std::string& soundname, const glm::vec3& pos);
    void PlaySound(const std::string& soundname, const glm::vec3& pos, float volume, bool isloop);
    // Pooled playback that follows `target`; `result` is the controller's node (or its scene
    // object), nullptr when the clip is missing.
    void PlaySound(const std::string& soundname, engine::Transform* target, SoundController*& result, float volume,
                   bool isloop);
    void PlaySound(const std::string& soundname, engine::Transform* target, engine::SceneObject*& result, float volume,
                   bool isloop);
    std::shared_ptr<engine::AudioClip> PlayTargetSound(const std::string& soundname, const glm::vec3& pos, bool isloop);
    void ChangeTargetSoundPos(const glm::vec3& pos);
    void StopTargetSound(const std::string& soundname);

private:
    // A pooled controller playing `clip`, going back to the pool when it ends.
    SoundController* pooled(const std::shared_ptr<engine::AudioClip>& clip, bool setUp, float volume, bool isloop);
};

}  // namespace Com::Ostrel::App
