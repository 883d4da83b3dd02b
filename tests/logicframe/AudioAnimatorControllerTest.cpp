// The audio and animation controller: its three channels from the "AudioPlayer" template,
// narration with captions timed by the clip, voice rows with animator states, music looping,
// stopping, and the name lookups (app resources, then the built-in folders) with their errors.
#include <gtest/gtest.h>

#include "engine/assets/AnimatorController.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "logicframe/binder/GameResources.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;
using Com::Ostrel::OstrelClientFrame::AppResources;
using Com::Ostrel::OstrelClientFrame::ResManagerTable;
using engine::LogLevel;

namespace {

// `seconds` of a quiet tone at 1 kHz, as a WAV file.
enginetest::AudioBytes clipBytes(double seconds) { return enginetest::wavOf(1, 1000, enginetest::tone(1, 1000, seconds, 100, 0.2f)); }

// Builds a scene with a resource table, one sound pack and a few built-in files. Clip lengths
// differ from name to name, so the returned duration already tells which clip was found.
class AudioAnimatorControllerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
        // The flag is static and outlives a test, so it is reset here and again in TearDown.
        AppResources::isResLoading = false;
        // The packaged folder has to be set before the restart, so that the engine starts with it.
        options_.packagedDir = root_ / "packaged";
        std::filesystem::create_directories(options_.packagedDir);
        restartEngine();
        // The template must exist before the controller is added, because the controller's
        // channels come from it. The volume 0.9 marks them as its copies, since a plain source has
        // 1.
        writeBuiltin("AudioPlayer.json", R"({ "name": "AudioPlayer", "components": [ { "type": "AudioSource", "fields": { "volume": 0.9 } } ] })");
        enginetest::writeFile(root_ / "builtin/Audio/Animal_Clicksound.wav", clipBytes(0.1));
        // This copy lasts 3 s and the pack's 1 s, so a mix-up of the two shows in the length.
        enginetest::writeFile(root_ / "builtin/Audio/voice_a.wav", clipBytes(3.0));  // the pack's wins
        engine::ResourcePackWriter()
            .add("voice_a", "audio", "a/voice_a.wav", clipBytes(1.0))
            .add("voice_b", "audio", "a/voice_b.wav", clipBytes(0.5))
            .add("narr42", "audio", "a/narr42.wav", clipBytes(4.2))
            .add("music", "audio", "a/music.wav", clipBytes(2.0))
            .add("broken", "audio", "a/broken.ogg", enginetest::bytesOf("OggS but nothing more of an Ogg file at all"))
            .write(options_.packagedDir / "respack/sounds.vpak3d");
        // Created before the controller, which needs it to find the template.
        res = engine::SceneObject::create("Resources")->addComponent<GameResources>();
        for (const char* n : {"voice_a", "voice_b", "narr42", "music", "broken"}) {
            // The table starts out unset, so it is created with the first row and then kept for
            // the others.
            if (!res->ResManagerTablehash) res->ResManagerTablehash.emplace();
            auto row = std::make_shared<ResManagerTable>();
            row->name = n;
            // The row leads from the clip's name to its pack, here the file sounds.vpak3d written
            // above.
            row->abname = "sounds";
            res->ResManagerTablehash->insert_or_assign(n, row);
        }
        // The key is stored without the # that marks it in a caption.
        res->texthash.insert_or_assign("Tiger_Intro", "老虎来了");
        owner = engine::SceneObject::create("MainLogicManager");
        aac = owner->addComponent<AudioAnimatorController>();
    }
    void TearDown() override {
        AppResources::isResLoading = false;
        EngineTest::TearDown();
    }
    // Gives a readable placeholder when the source or its clip is missing, so a failed comparison
    // prints it instead of crashing.
    static std::string clipOf(const engine::Ref<engine::AudioSource>& s) { return s && s->clip() ? s->clip()->name() : "<none>"; }

    GameResources* res = nullptr;
    engine::SceneObject* owner = nullptr;
    AudioAnimatorController* aac = nullptr;
};

// The channels are there as soon as the component is added; no frame is run before these checks.
TEST_F(AudioAnimatorControllerTest, ThreeChannelsFromTheAudioPlayerTemplateAndTheLastControllerIsTheInstance) {
    EXPECT_EQ(AudioAnimatorController::Instance.get(), aac);
    for (const auto* ch : {&aac->VoiceOverAudio, &aac->EffectAudio, &aac->BgmAudio}) {
        ASSERT_TRUE(*ch);
        EXPECT_EQ((*ch)->transform().parent(), &owner->transform());
        EXPECT_FLOAT_EQ((*ch)->volume, 0.9f) << "the template's source";
    }
    EXPECT_EQ(aac->VoiceOverAudio->name(), "VoiceOverAudio");
    EXPECT_EQ(aac->EffectAudio->name(), "EffectAudio");
    EXPECT_EQ(aac->BgmAudio->name(), "BgmAudio");
    // With a proper template there must be no complaint about it.
    EXPECT_FALSE(log_.contains(LogLevel::Warning, "AudioPlayer"));

    // Without the template (or with one that carries no source) the channels are plain sources.
    for (const char* tpl : {R"({ "name": "AudioPlayer" })", ""}) {
        // Clears the cached template, so that the changed file and not the earlier result decides.
        res->resCache.clear();
        std::filesystem::remove(root_ / "builtin/AudioPlayer.json");
        // The empty string stands for no file at all; the other value writes a template without an
        // audio source.
        if (*tpl) writeBuiltin("AudioPlayer.json", tpl);
        restartEngine();
        // The restart begins a new scene, so the resources and the controller are made anew.
        res = engine::SceneObject::create("Resources")->addComponent<GameResources>();
        auto* second = engine::SceneObject::create("DinosaurRoot")->addComponent<AudioAnimatorController>();
        EXPECT_EQ(AudioAnimatorController::Instance.get(), second);
        ASSERT_TRUE(second->VoiceOverAudio && second->EffectAudio && second->BgmAudio);
        // The default volume, not 0.9, shows that nothing of the template was used.
        EXPECT_FLOAT_EQ(second->BgmAudio->volume, 1.0f);
        // The warning tells the two cases apart: a template without a source, and no template.
        EXPECT_TRUE(log_.contains(LogLevel::Warning, *tpl ? "\"AudioPlayer\" carries no audio source: the channel BgmAudio"
                                                         : "\"AudioPlayer\" is missing: the channel BgmAudio is a plain audio source"));
        engine::destroy(&second->sceneObject());
        // Destroying the controller has to clear the static instance, or later code would reach a
        // dead object.
        EXPECT_FALSE(AudioAnimatorController::Instance);
    }
}

TEST_F(AudioAnimatorControllerTest, AChannelPlaysOneClipAtATimeAndTheChannelsAreIndependent) {
    // Playing returns the clip's length in seconds, which callers use for timing: 1 s is the
    // pack's clip, 3 s would be the built-in one.
    EXPECT_FLOAT_EQ(aac->PlayVoiceOverSound("voice_a"), 1.0f);
    EXPECT_TRUE(aac->VoiceOverAudio->isPlaying());
    EXPECT_EQ(clipOf(aac->VoiceOverAudio), "voice_a") << "the pack's clip before the built-in one";
    eng().runFrames(5);
    EXPECT_FLOAT_EQ(aac->PlayEffectSound("voice_b"), 0.5f);
    EXPECT_TRUE(aac->VoiceOverAudio->isPlaying()) << "an effect leaves the narration playing";
    // Five frames advance the narration by 0.1 s, so a frame lasts 0.02 s here. Starting the
    // effect has not reset it.
    EXPECT_NEAR(aac->VoiceOverAudio->time(), 0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(aac->PlayVoiceOverSound("voice_b"), 0.5f);
    EXPECT_EQ(clipOf(aac->VoiceOverAudio), "voice_b") << "a second narration replaces the first";
    // The new clip starts from its beginning and does not take over the old position.
    EXPECT_EQ(aac->VoiceOverAudio->time(), 0.0f);

    // An empty name changes nothing and gives 0.
    EXPECT_EQ(aac->PlayVoiceOverSound(""), 0.0f);
    EXPECT_TRUE(aac->VoiceOverAudio->isPlaying());
    EXPECT_EQ(clipOf(aac->VoiceOverAudio), "voice_b");

    // Music: looping on, then off.
    EXPECT_FLOAT_EQ(aac->PlayBgmSound("music", true), 2.0f);
    EXPECT_TRUE(aac->BgmAudio->loop);
    // 3 s is longer than the 2 s clip, so it still plays only because it loops.
    eng().runFor(3);
    EXPECT_TRUE(aac->BgmAudio->isPlaying()) << "looping past its 2 s";
    // Playing the same clip again restarts it without the loop, so it is over after 2.1 s.
    aac->PlayBgmSound("music", false);
    EXPECT_FALSE(aac->BgmAudio->loop);
    eng().runFor(2.1);
    EXPECT_FALSE(aac->BgmAudio->isPlaying());

    aac->PlayVoiceOverSound("voice_a");
    aac->PlayEffectSound("voice_b");
    aac->PlayBgmSound("music", true);
    aac->StopAllSound();
    for (const auto* ch : {&aac->VoiceOverAudio, &aac->EffectAudio, &aac->BgmAudio}) {
        EXPECT_FALSE((*ch)->isPlaying());
        // Stopping also lets go of the clip, so a stopped channel differs from one whose clip
        // merely ran out.
        EXPECT_EQ((*ch)->clip(), nullptr);
    }
    // This name has no row in the resource table, so the lookup goes on to the built-in folder.
    aac->PlayEffectSound("Animal_Clicksound");
    EXPECT_EQ(clipOf(aac->EffectAudio), "Animal_Clicksound") << "from the built-in \"Audio/\"";
    aac->StopEffectAudio();
    EXPECT_EQ(aac->EffectAudio->clip(), nullptr);
}

TEST_F(AudioAnimatorControllerTest, CaptionsLastAsLongAsTheirNarration) {
    std::vector<std::pair<std::string, float>> shown, seen;
    // Captions go out two ways: through this callback of one controller and through the static
    // event below. Both must get the same text and duration.
    aac->TextInfoCall = [&](const std::string& t, float d) { shown.emplace_back(t, d); };
    auto token = AudioAnimatorController::CaptionShown.add([&](const std::string& t, float d) { seen.emplace_back(t, d); });
    // The narration's length becomes the caption's duration, so the caption stays up exactly as
    // long as the voice.
    EXPECT_NEAR(aac->PlaySoundWithMessage("narr42", "#Tiger_Intro"), 4.2f, 1e-4f);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "老虎来了") << "a caption beginning with # comes from the text tables";
    EXPECT_NEAR(shown[0].second, 4.2f, 1e-4f);
    EXPECT_EQ(seen, shown);
    // Without a sound the caption has duration 0, and a narration that is already running goes on.
    aac->PlaySoundWithMessage("", "plain words");
    EXPECT_EQ(shown.back(), (std::pair<std::string, float>{"plain words", 0.0f}));
    EXPECT_EQ(clipOf(aac->VoiceOverAudio), "narr42") << "still narrating";
    aac->TextInfoCall = nullptr;
    // The static event still fires when the controller has no callback.
    aac->CreateTextInfo("nobody listens", 1);  // no window: nothing breaks
    EXPECT_EQ(seen.back().first, "nobody listens");
    // The event is static and its listener writes to a local vector, so it must be removed before
    // that vector goes out of scope.
    AudioAnimatorController::CaptionShown.remove(token);
}

TEST_F(AudioAnimatorControllerTest, VoiceRowsNarrateCaptionAndPlayTheirStateOrDefault) {
    // Three states of different lengths, so a returned time also shows which state was playing.
    auto parsed = engine::AnimatorController::parse(R"({ "states": [ { "name": "idle", "length": 2, "loop": true },
        { "name": "default", "length": 3 }, { "name": "roar", "length": 1.5 } ], "triggers": ["Hit"], "bools": ["Angry"] })",
                                                  "Bear");
    ASSERT_TRUE(parsed) << parsed.error().text();
    const auto& bear = *parsed;
    auto* anim = engine::SceneObject::create("Bear")->addComponent<engine::Animator>();
    anim->controller(bear);
    std::vector<std::pair<std::string, float>> shown;
    aac->TextInfoCall = [&](const std::string& t, float d) { shown.emplace_back(t, d); };

    // A row is a set of named fields and each may be missing. The sound gives the caption its
    // duration, and the state falls back to "default".
    aac->PlaySoundWithAnimMessage({{"soundname", "voice_b"}, {"message", "head"}}, anim);
    EXPECT_EQ(clipOf(aac->VoiceOverAudio), "voice_b");
    EXPECT_EQ(shown.back(), (std::pair<std::string, float>{"head", 0.5f}));
    EXPECT_EQ(anim->getCurrentAnimatorStateInfo(0)->name, "default") << "no \"animatorstate\": the state \"default\"";
    aac->PlaySoundWithAnimMessage({{"message", "tail"}, {"animatorstate", "roar"}}, anim);
    EXPECT_EQ(shown.back(), (std::pair<std::string, float>{"tail", 0.0f})) << "no sound: a caption of 0 s";
    EXPECT_EQ(anim->getCurrentAnimatorStateInfo(0)->name, "roar");
    aac->PlaySoundWithAnimMessage({{"soundname", "voice_a"}}, nullptr);  // no animator, no caption
    // A row without a message sends no caption, so the count stays at 2.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(clipOf(aac->VoiceOverAudio), "voice_a");

    // The animator shortcuts.
    EXPECT_FLOAT_EQ(aac->GetAnimClipTime(anim), 1.5f);
    EXPECT_TRUE(log_.contains(LogLevel::Info, "roar"));
    aac->AnimPlayAnimation(anim, "idle");
    aac->SetBool(anim, "Angry", true);
    EXPECT_TRUE(anim->getBool("Angry"));
    // Sets the trigger and plays the sound on the effect channel, so a running narration is not
    // cut off.
    aac->SetTriggerWithSound(anim, "Hit", "voice_b");
    EXPECT_TRUE(anim->isTriggerSet("Hit"));
    EXPECT_EQ(clipOf(aac->EffectAudio), "voice_b");
    anim->stop();
    // With no state playing the time is 0, so a caller that waits for it goes on at once. The
    // warning names the animator's object.
    EXPECT_EQ(aac->GetAnimClipTime(anim), 0.0f) << "nothing plays";
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "GetAnimClipTime: no clip plays on the first layer of Bear"));
    EXPECT_EQ(aac->GetAnimClipTime(nullptr), 0.0f);
    aac->AnimPlayAnimation(nullptr, "idle");  // nothing to do
}

TEST_F(AudioAnimatorControllerTest, MissingAndDamagedClipsLeaveTheChannelSilentWithAnErrorNamingThem) {
    // Something has to be playing first, otherwise the silence checked below would prove nothing.
    aac->PlayVoiceOverSound("voice_a");
    // A failed lookup still ends the previous clip: the old narration must not run on under a new
    // caption.
    EXPECT_EQ(aac->PlayVoiceOverSound("nowhere"), 0.0f);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Error:丢失声音文件:nowhere"));
    EXPECT_FALSE(aac->VoiceOverAudio->isPlaying());
    EXPECT_EQ(aac->VoiceOverAudio->clip(), nullptr) << "stopped, without a clip";
    // This name is found in the table and the pack, but its data cannot be decoded. The result is
    // the same as for a missing clip.
    EXPECT_EQ(aac->PlayEffectSound("broken"), 0.0f);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "broken"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Error:丢失声音文件:broken"));
    EXPECT_FALSE(aac->EffectAudio->isPlaying());
    // Relative to "Audio/" this path would lead to the template one folder up.
    EXPECT_EQ(aac->PlayEffectSound("../AudioPlayer"), 0.0f) << "no way out of the built-in folder";
    // Frames must run normally with channels that have no clip.
    eng().runFrames(3);

    // Videos and images the same way.
    writeBuiltin("Video/intro.mp4", "....ftypmp42");
    // The length comes from this description beside the video; the video file itself is a mere
    // stub.
    writeBuiltin("Video/intro.json", R"({ "length": 3.5 })");
    auto video = aac->GiveVideoClip("intro");
    ASSERT_TRUE(video);
    EXPECT_FLOAT_EQ(video->length(), 3.5f);
    EXPECT_TRUE(log_.contains(LogLevel::Info, "执行视频加载:intro"));
    EXPECT_TRUE(log_.contains(LogLevel::Info, "完成视频加载,执行播放:intro"));
    // A missing video gives null and an error naming it, just as a missing clip leaves its channel
    // silent.
    EXPECT_EQ(aac->GiveVideoClip("outro"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Error:丢失视频文件:outro"));
    enginetest::writeFile(root_ / "builtin/UIIcon/star.png", enginetest::testPng());
    // Images are looked up by bare name in the built-in icon folder.
    EXPECT_TRUE(aac->GiveSpriteToSpriteRender("star"));
    EXPECT_EQ(aac->GiveSpriteToSpriteRender("moon"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Error:丢失图片文件:moon"));
}

}  // namespace
