// The app's sound: the sound managers with their pooled controllers, the audio manager
// singleton, and what a headless run prints and writes: a line for each sound and caption,
// and an --audio-out file that holds the narration where the terminal said it started.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/AppOptions.h"
#include "app/AppTypes.h"
#include "app/TerminalView.h"
#include "app/audio/AudioManager.h"
#include "app/audio/SoundController.h"
#include "app/audio/SoundManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "logicframe/audio/AudioAnimatorController.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/engine/EngineFixture.h"
#include "tests/fixtures/RunCommand.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::WebARLogicFrame::AudioAnimatorController;
using engine::LogLevel;

namespace {

namespace fs = std::filesystem;

// Plays short generated tones through the sound managers and follows which controller holds them,
// then compares what a run prints about a sound with the samples in the WAV file it writes. The
// manager tests use a fixture that saves three clips in the built-in Season folder and resets the
// static hooks around each test. The journey tests build their own engine or start ostrel-ar, and
// read back its text and its file. Time is stepped by the tests or set by --seconds, so clip
// lengths and step lengths have to be changed together.
enginetest::AudioBytes toneWav(double seconds, float amplitude = 0.3f) {
    return enginetest::wavOf(1, 8000, enginetest::tone(1, 8000, seconds, 300, amplitude));
}

// The clip lengths are chosen for the steps in the tests. In a step of 0.2 s the tick (0.1 s) ends
// while the wind (0.5 s) plays on, and the song (2 s) is shorter than the 2.5 s after which music
// must still be heard.
class SoundManagerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerAppTypes();
        for (const auto& [name, seconds] : {std::pair{"tick", 0.1}, std::pair{"song", 2.0}, std::pair{"wind", 0.5}}) {
            enginetest::saveAudio(root_ / "builtin/Season" / (std::string(name) + ".wav"), toneWav(seconds));
        }
        // The hooks are static and keep their value from one test to the next in the same process,
        // so they start out empty here.
        AudioManager::AudioManagerInit = nullptr;
        AudioManager::AudioManagerInitSoundController = nullptr;
    }
    // Tests install lambdas that capture their own locals by reference. The hooks are dropped here
    // so that no later test can call into a finished one.
    void TearDown() override {
        AudioManager::AudioManagerInit = nullptr;
        AudioManager::AudioManagerInitSoundController = nullptr;
        EngineTest::TearDown();
    }
};

TEST_F(SoundManagerTest, TheSingletonMakesItsTwoManagersAndRefusesEmptyNames) {
    int inits = 0;
    AudioManager::AudioManagerInit = [&] { ++inits; };
    // An empty name is refused before the singleton is made: the call returns null, logs an error
    // and leaves s_instance empty. This has to be checked before the first call that creates the
    // manager.
    EXPECT_EQ(AudioManager::PlaySound(""), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "播放无效声音PlaySound"));
    EXPECT_FALSE(AudioManager::s_instance) << "an empty name makes nothing";
    AudioManager::PlayMusic("", {0, 0, 0}, 1);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "播放无效声音PlayMusic"));

    // InitAudioManager and the two Instance() calls after it must end in one object and one run of
    // the init hook, whichever of them comes first.
    AudioManager::InitAudioManager();
    AudioManager* m = AudioManager::Instance();
    ASSERT_TRUE(m);
    EXPECT_EQ(AudioManager::Instance(), m);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(m->sceneObject().name(), "AudioManager");
    EXPECT_EQ(m->transform().parent(), nullptr) << "a root object";
    ASSERT_TRUE(AudioManager::musicManager && AudioManager::audioManager);
    EXPECT_EQ(AudioManager::musicManager->name(), "MusicManager");
    EXPECT_EQ(AudioManager::audioManager->name(), "AudioManager");
    EXPECT_EQ(AudioManager::musicManager->resPath, "Season/");
    EXPECT_EQ(AudioManager::audioManager->resPath, "Season/");
    EXPECT_TRUE(AudioManager::musicManager->loop);
    EXPECT_FLOAT_EQ(AudioManager::musicManager->value, 0.08f);
    EXPECT_FALSE(AudioManager::audioManager->loop);

    // A clip only among the built-in "Season/" sounds plays, and the miss in the packs is logged.
    auto clip = AudioManager::PlaySound("wind");
    ASSERT_TRUE(clip);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Error:未找到包内声音文件:wind"));
    // A sound played without a position uses this one controller of the manager and takes none
    // from the pool. The reference is to the manager's own member, not to a copy.
    auto& plain = AudioManager::audioManager->audioContoller;
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name(), "AudioManager");
    EXPECT_TRUE(plain->audioSource()->isPlaying());
    EXPECT_FLOAT_EQ(plain->audioSource()->volume, 1.0f);
    EXPECT_EQ(plain->audioSource()->rolloffMode, engine::AudioRolloffMode::Linear);
    // The name passed to StopSound selects nothing: no clip called "ignored" was played, and the
    // wind still stops.
    AudioManager::StopSound("ignored");
    EXPECT_FALSE(plain->audioSource()->isPlaying());
    // A clip found in neither place gives null and a second, different error, while the wind above
    // logged just the miss in the packs.
    EXPECT_EQ(AudioManager::PlaySound("nothing"), nullptr);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Error:丢失声音文件:nothing"));

    // The volume passed here, 0.5, is what the source gets, not the 0.08 that the music manager
    // holds in value. The loop flag does come from the manager, as the call does not pass one.
    AudioManager::PlayMusic("song", {1, 2, 3}, 0.5f);
    auto& single = AudioManager::musicManager->singleContoller;
    ASSERT_TRUE(single);
    EXPECT_EQ(single->name(), "SingleSoundController");
    EXPECT_TRUE(single->audioSource()->isPlaying());
    EXPECT_TRUE(single->audioSource()->loop);
    EXPECT_FLOAT_EQ(single->audioSource()->volume, 0.5f);
    EXPECT_EQ(single->transform().position(), glm::vec3(1, 2, 3));
    // The song lasts 2 s, so after 2.5 s it can only be playing because it started over.
    eng().runFor(2.5);
    EXPECT_TRUE(single->audioSource()->isPlaying()) << "music loops";
    AudioManager::StopMusic();
    EXPECT_FALSE(single->audioSource()->isPlaying());

    // The singleton goes with its scene object and comes back on the next use.
    engine::destroy(&m->sceneObject());
    EXPECT_FALSE(AudioManager::s_instance);
    EXPECT_NE(AudioManager::Instance(), nullptr);
}

TEST_F(SoundManagerTest, APooledControllerGoesBackWhenItsSoundEndsAndIsHandedOutAgain) {
    // The static audioManager is filled when the singleton is made, so Instance() has to be called
    // before it is read.
    SoundManager* sm = AudioManager::Instance() ? AudioManager::audioManager.get() : nullptr;
    ASSERT_TRUE(sm);
    ASSERT_TRUE(sm->PlaySound("tick", glm::vec3(4, 0, 0)));
    ASSERT_EQ(sm->soundControllers.size(), 1u);
    // A plain pointer, kept to recognise the same controller when it moves from the active list to
    // the pool and back.
    SoundController* first = sm->soundControllers[0].get();
    EXPECT_EQ(first->name(), "SoundController");
    EXPECT_EQ(first->transform().position(), glm::vec3(4, 0, 0));
    ASSERT_TRUE(sm->PlaySound("wind"));
    EXPECT_EQ(sm->soundControllers.size(), 2u) << "overlapping sounds take two controllers";
    // After 0.2 s the tick (0.1 s) is over and the wind (0.5 s) is not, so exactly one of the two
    // controllers changes lists.
    eng().runFor(0.2);
    EXPECT_EQ(sm->soundControllers.size(), 1u);
    ASSERT_EQ(sm->soundPool.size(), 1u);
    EXPECT_EQ(sm->soundPool[0].get(), first) << "the tick ended: back in the pool";
    // A controller waiting in the pool is switched off and has let go of its clip, so nothing of
    // the last sound is carried into the next use.
    EXPECT_FALSE(first->sceneObject().activeSelf());
    EXPECT_EQ(first->audioSource()->clip(), nullptr);
    // The pool is used before a new controller is made. The wind still holds the other one, so the
    // reused controller is added at the back of the active list.
    sm->PlaySound("tick");
    EXPECT_EQ(sm->soundControllers.back().get(), first) << "the same controller again";
    EXPECT_TRUE(first->sceneObject().activeSelf());
    EXPECT_TRUE(sm->soundPool.empty());
    // The controller stood at (4, 0, 0) in its first use. That place must not linger when the next
    // sound gives none.
    EXPECT_EQ(first->transform().position(), glm::vec3(0)) << "at the origin when no position is given";

    // A paused sound counts as ended.
    first->Pause();
    eng().runFrames(2);
    EXPECT_EQ(sm->soundPool.size(), 1u);

    // Following a target, with its own volume and loop flag.
    auto* bee = engine::SceneObject::create("Bee");
    bee->transform().position({0, 5, 0});
    // This form of PlaySound hands the controller back through its third argument. Another form,
    // used further down, fills in a SceneObject pointer instead and leaves it null when the clip
    // is not found.
    SoundController* follower = nullptr;
    sm->PlaySound("wind", &bee->transform(), follower, 0.4f, true);
    ASSERT_TRUE(follower);
    EXPECT_FLOAT_EQ(follower->audioSource()->volume, 0.4f);
    EXPECT_TRUE(follower->audioSource()->loop);
    // The target moves after the sound has started, so a position copied once at the start would
    // still be at height 5 and fail the check.
    bee->transform().position({0, 7, 0});
    eng().runFrame();
    EXPECT_EQ(follower->transform().position(), glm::vec3(0, 7, 0));
    engine::SceneObject* object = nullptr;
    sm->PlaySound("nowhere", &bee->transform(), object, 1, false);
    EXPECT_EQ(object, nullptr);
    sm->PlaySound("tick", &bee->transform(), object, 1, false);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->name(), "SoundController");
}

TEST_F(SoundManagerTest, PositionedSoundAndTheSpatializerHook) {
    // A manager on an object of its own, without the AudioManager singleton, which would have set
    // resPath to "Season/".
    SoundManager* sm = engine::SceneObject::create("Sounds")->addComponent<SoundManager>();
    sm->resPath = "Season/";
    sm->ChangeTargetSoundPos({1, 1, 1});  // nothing to move yet
    sm->StopTargetSound("x");
    // Set before the first PlayTargetSound, when the controller does not exist yet, so the check
    // below shows that the manager's value reaches the source it makes.
    sm->spatialBlend = 1;
    ASSERT_TRUE(sm->PlayTargetSound("song", {2, 0, 0}, true));
    auto& t = sm->TargetSoundContoller;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name(), "TargetSoundContoller");
    EXPECT_FLOAT_EQ(t->audioSource()->spatialBlend, 1.0f);
    EXPECT_EQ(t->audioSource()->rolloffMode, engine::AudioRolloffMode::Logarithmic) << "not made through CreateSoundController";
    EXPECT_TRUE(t->audioSource()->loop);
    sm->ChangeTargetSoundPos({3, 0, 0});
    EXPECT_EQ(t->transform().position(), glm::vec3(3, 0, 0));
    // As with StopSound, the name does not have to match: the song stops although "unused" is
    // given.
    sm->StopTargetSound("unused");
    EXPECT_FALSE(t->audioSource()->isPlaying());

    std::vector<std::string> hooked;
    // The hook is called for controllers made while AbleSpatializer is on. "Quiet" is created
    // before the flag is set and so must not appear in the list.
    AudioManager::AudioManagerInitSoundController = [&](SoundController* sc) { hooked.push_back(sc->name()); };
    sm->CreateSoundController("Quiet");
    sm->AbleSpatializer = true;
    sm->CreateSoundController("Spatial");
    EXPECT_EQ(hooked, std::vector<std::string>{"Spatial"});
}

// ---- What a headless run shows and writes ----

// A narration with its caption, started at 1.5 s of a run whose sound goes into a WAV file:
// the terminal names the sound and the time, the caption and its length, and the file holds
// the narration from that time for that long.
TEST(SoundJourneyTest, TheFileHoldsTheNarrationWhereTheTerminalSaidItStarted) {
    const fs::path dir = fs::temp_directory_path() / ("ostrel-sound-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    registerAppTypes();
    // The terminal writes into an unnamed temporary file, which is rewound and read as text once
    // the run is over.
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    {
        // Declared before the engine, so it is destroyed after it and is still there while the
        // engine shuts down. The block closes both before the text is read.
        TerminalView terminal(out);
        engine::EngineOptions o;
        o.builtinDir = OSTREL_SOURCE_DIR "/data/builtin";
        o.writableDir = dir / "writable";
        o.audio.output = engine::AudioOptions::Output::Loopback;
        o.audio.file = dir / "run.wav";
        engine::Engine eng(o);
        auto* aac = engine::SceneObject::create("MainLogicManager")->addComponent<AudioAnimatorController>();
        // The narration starts late on purpose: with a start at 0 s, a wrong offset in the file or
        // in the printed time would go unnoticed.
        eng.runFor(1.5);
        const float length = aac->PlaySoundWithMessage("Audio_KL_Explore", "用放大镜找一找");
        EXPECT_GT(length, 2.0f) << "the built-in narration";
        // The extra second leaves a stretch of silence behind the narration, which the last check
        // on the file needs.
        eng.runFor(length + 1.0);
        ASSERT_TRUE(eng.audio().finish());
    }
    std::rewind(out);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);

    // The numbers after a line's fixed start.
    auto numbersAfter = [&](const std::string& start, const char* format, double* a, double* b) {
        const std::size_t at = text.find(start);
        if (at == std::string::npos) return false;
        return std::sscanf(text.c_str() + at + start.size(), format, a, b) == 2;
    };
    double length = 0, at = 0, captionLength = 0, captionAt = 0;
    ASSERT_TRUE(numbersAfter("ostrel-ar: sound \"Audio_KL_Explore\" on VoiceOverAudio (", "%lf s long) at %lf s", &length, &at)) << text;
    EXPECT_DOUBLE_EQ(at, 1.5);
    ASSERT_TRUE(numbersAfter("ostrel-ar: caption \"用放大镜找一找\" for ", "%lf s at %lf s", &captionLength, &captionAt)) << text;
    EXPECT_DOUBLE_EQ(captionLength, length) << "the caption lasts as long as the narration";
    EXPECT_DOUBLE_EQ(captionAt, 1.5);

    enginetest::WavData w = enginetest::readWav(dir / "run.wav");
    // Times become frame indexes through the file's own rate: at 48000 frames per second, 1.5 s
    // would be frame 72000.
    const auto start = static_cast<std::size_t>(at * w.rate);
    const auto end = static_cast<std::size_t>((at + length) * w.rate);
    EXPECT_EQ(w.peak(0, 0, start), 0) << "silence before the narration";
    // The recording may open with a short quiet stretch, so the first loud frame is allowed up to
    // half a second after the start, but never before it.
    const std::size_t first = w.firstLoud(300);
    EXPECT_GE(first, start);
    EXPECT_LT(first, start + w.rate / 2) << "speech within half a second of its start";
    EXPECT_GT(w.peak(0, start, end), 3000) << "the narration is audible";
    // A fiftieth of a second (960 frames at a rate of 48000) is left out after the computed end
    // before total silence is demanded.
    EXPECT_EQ(w.peak(0, end + w.rate / 50, w.frames()), 0) << "and over at its end";
    fs::remove_all(dir);
}

TEST(SoundJourneyTest, AudioOutTakesAFileName) {
    auto o = parseAppOptions({"--audio-out", "run.wav"});
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(o->audioOut, "run.wav");
    auto noValue = parseAppOptions({"--audio-out"});
    EXPECT_FALSE(noValue);
    EXPECT_EQ(noValue.error().text(), "--audio-out needs a value");
    // An empty name is a value, so it passes the check for a missing one and is refused by its own
    // message.
    auto noName = parseAppOptions({"--audio-out", ""});
    EXPECT_FALSE(noName);
    EXPECT_EQ(noName.error().text(), "--audio-out needs a file name");
    EXPECT_NE(appUsage().find("--audio-out FILE"), std::string::npos);
}

// The executable: --audio-out writes the same file on every virtual-time run, with a sound that
// a scene plays when it loads.
TEST(SoundJourneyTest, OstrelArWritesTheSameSoundFileOnEveryRun) {
    const fs::path dir = fs::temp_directory_path() / ("ostrel-audio-out-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "builtin/Scenes");
    fs::create_directories(dir / "builtin/Audio");
    enginetest::saveAudio(dir / "builtin/Audio/hello.wav", toneWav(0.3, 0.5f));
    // The smallest built-in data this test needs: a list with one scene, and in it one AudioSource
    // that plays when the scene loads. The clip is named without its file ending.
    std::ofstream(dir / "builtin/Scenes/build.json") << R"({ "scenes": ["Hello"] })";
    std::ofstream(dir / "builtin/Scenes/Hello.json") << R"({ "objects": [ { "name": "Speaker", "components": [
        { "type": "AudioSource", "fields": { "clip": "Audio/hello", "playOnAwake": true } } ] } ] })";
    // The runs differ only in the name of the sound file; the second one finds the writable folder
    // as the first left it.
    auto run = [&](const std::string& wav) {
        return testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --seconds 1 --builtin " + (dir / "builtin").string() +
                                        " --writable " + (dir / "w").string() + " --audio-out " + (dir / wav).string());
    };
    auto a = run("a.wav");
    ASSERT_EQ(a.status, 0) << a.out;
    // The scene plays its clip while loading, before any app time has passed, hence the start at
    // 0.000 s.
    EXPECT_NE(a.out.find("ostrel-ar: sound \"hello\" on Speaker (0.30 s long) at 0.000 s"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("ostrel-ar: sound written to " + (dir / "a.wav").string() + " (1.00 s)"), std::string::npos) << a.out;
    auto b = run("b.wav");
    ASSERT_EQ(b.status, 0) << b.out;
    auto bytes = [&](const char* f) {
        std::ifstream in(dir / f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytes("a.wav"), bytes("b.wav"));
    enginetest::WavData w = enginetest::readWav(dir / "a.wav");
    // One second at 48000 frames per second, although the clip itself was saved at 8000. The tone
    // of 0.3 s fills the first 14400 frames, and silence is demanded from 960 frames (20 ms) after
    // that.
    EXPECT_EQ(w.frames(), 48000u);
    EXPECT_GT(w.peak(0, 0, 14400), 5000);
    EXPECT_EQ(w.peak(0, 14400 + 960, 48000), 0);

    // The folder for the sound file does not exist. The run has to fail with status 2 and name the
    // option, not carry on without a file.
    auto bad = testfixtures::runCommand(std::string(OSTREL_BINARY_DIR) + "/ostrel-ar --seconds 1 --builtin " + (dir / "builtin").string() +
                                        " --audio-out " + (dir / "no/such/folder.wav").string());
    EXPECT_EQ(bad.status, 2) << bad.out;
    EXPECT_NE(bad.out.find("cannot write --audio-out"), std::string::npos) << bad.out;
    fs::remove_all(dir);
}

}  // namespace
