#pragma once
// A self-contained capture, configured inside an object template (its page factors are
// (0.4, 0.282)). It sets itself up: when created it wires the taps of Bodys; on its first frame
// it takes the screen's size and makes TextureShot, takes its own audio source as audioSource
// and, when the tag of its object's child at index 1 is "Ocean" or "AirPlane", the audio source
// of Model_Anim's object as airAudioSource. Each time it is enabled with Model_Te wearing the
// colour material ("Color", or its copy "Color (Instance)"), it shows Environment.
//
// ScreenShotFunction is there for the template's own bindings; no code calls it. After the
// capture, by that child's tag:
//   "Dinosaur"  the colour material on Model_Te; Environment shown; the built-in template
//               "BigSplash_Size_A" at the world origin, unturned, gone 3 s later
//   "Ocean"     the colour material on every part of Models_Te; Models_Open shown; AirClips[0]
//               once on airAudioSource
//   "AirPlane"  the colour material on every part of Models_Te; AirClips[0] once on
//               airAudioSource
//   other       nothing
// and in every case ScanClip once on audioSource and the state "ready" of Model_Anim. Without a
// clip in AirClips that sound is left out (logged).
#include <memory>
#include <string>
#include <vector>

#include "app/colouring/ColouringCapture.h"

namespace Com::Ostrel::App {

class ScreenShotAssignment : public ColouringCapture {
public:
    static constexpr const char* kSplashName = "BigSplash_Size_A";
    static constexpr double kSplashSeconds = 3.0;

    ScreenShotAssignment();

    engine::Ref<engine::SceneObject> Model_Te;
    std::vector<engine::Ref<engine::SceneObject>> Models_Te;
    std::vector<engine::Ref<engine::SceneObject>> Models_Open;
    // Shown once the model wears its colours.
    engine::Ref<engine::SceneObject> Environment;
    std::vector<std::shared_ptr<engine::AudioClip>> AirClips;
    engine::Ref<engine::AudioSource> airAudioSource;

protected:
    void onCreate() override;
    void onEnable() override;
    void onFirstFrame() override;
    void afterCapture() override;

private:
    // The tag of the object's child at index 1 ("" without one).
    std::string lineTag() const;
    void playAirClip();
};

}  // namespace Com::Ostrel::App
