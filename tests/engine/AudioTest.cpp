// Sound: clips (long Ogg Vorbis streamed, damaged files refused without a leak), audio sources
// keeping time with the app's clock, and the loopback output that writes what plays into a WAV
// file in app time, sample for sample.
#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavWriter.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Camera.h"
#include "tests/engine/AudioFixtures.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

// A refused clip is recorded as a test failure without ending the test, and null comes back, so
// callers check the pointer before they use it.
std::shared_ptr<AudioClip> clipOf(AudioBytes bytes, const std::string& name = "clip") {
    auto clip = AudioClip::decode(std::move(bytes), name);
    if (!clip) ADD_FAILURE() << clip.error().text();
    return clip.valueOr(nullptr);
}

// Goes round the decoder, so a test knows each sample exactly. The name turns up in the log
// messages and start events that the tests compare.
std::shared_ptr<AudioClip> memoryClip(int channels, int rate, std::vector<float> samples, const std::string& name = "clip") {
    auto clip = std::make_shared<AudioClip>(channels, rate, std::move(samples));
    clip->name(name);
    return clip;
}

// Every frame of a clip through its reader.
std::vector<float> readAll(const AudioClip& clip) {
    auto reader = clip.openReader();
    EXPECT_TRUE(reader) << reader.error().text();
    // Room for ten frames more than the clip claims: a reader that runs past frameCount() then
    // shows up as a result that is too long, where an exact buffer would hide it.
    std::vector<float> out(static_cast<std::size_t>(clip.frameCount() + 10) * clip.channels());
    std::int64_t got = 0;
    for (;;) {
        // Reads count frames while the buffer counts samples, hence the factor for the offset. A
        // short read is fine, since the loop goes on until a read returns 0.
        auto n = (*reader)->read(out.data() + got * clip.channels(), clip.frameCount() + 10 - got);
        EXPECT_TRUE(n) << n.error().text();
        if (!n || *n == 0) break;
        got += *n;
    }
    out.resize(static_cast<std::size_t>(got) * clip.channels());
    return out;
}

// A small LCG, so that the damaged files are the same on every run.
struct Lcg {
    // The state is also the value handed out. Unsigned arithmetic wraps at 32 bits, so the
    // sequence depends on the seed alone: seed 7 gives 1025555898 first.
    std::uint32_t s;
    std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

TEST(AudioClipTest, LongOggVorbisIsStreamedAndReadsLikeItsDecodedSamples) {
    // The two clips fall on either side of the engine's choice: 4 s is decoded whole, 12 s is
    // streamed.
    auto shortClip = clipOf(oggOf(1, 8000, tone(1, 8000, 4.0)));
    ASSERT_TRUE(shortClip);
    EXPECT_FALSE(shortClip->streamed());
    EXPECT_EQ(shortClip->frameCount(), 32000);

    auto longClip = clipOf(oggOf(2, 8000, tone(2, 8000, 12.0)), "music");
    ASSERT_TRUE(longClip);
    EXPECT_TRUE(longClip->streamed());
    EXPECT_TRUE(longClip->samples().empty()) << "a streamed clip holds no decoded samples";
    EXPECT_EQ(longClip->channels(), 2);
    EXPECT_EQ(longClip->frameCount(), 96000);
    EXPECT_NEAR(longClip->length(), 12.0f, 1e-3f);

    const std::vector<float> all = readAll(*longClip);
    ASSERT_EQ(all.size(), 192000u);
    // Frame 8000 is 1 s in, after 440 whole cycles, so the expected value is about zero. The wide
    // tolerance is for Vorbis, which does not keep samples exactly.
    EXPECT_NEAR(all[2 * 8000 + 0], 0.5f * std::sin(6.2831853f * 440.0f), 0.05f) << "the decoded tone";
    // A second reader seeks on its own.
    auto reader = longClip->openReader();
    ASSERT_TRUE(reader);
    // Seeking counts frames, so with two channels the samples to compare start at index 140000.
    // They must equal those of the sequential read, which a seek to a nearby frame would not give.
    ASSERT_TRUE((*reader)->seek(70000));
    std::vector<float> part(200);
    auto n = (*reader)->read(part.data(), 100);
    ASSERT_TRUE(n);
    ASSERT_EQ(*n, 100);
    for (int i = 0; i < 200; ++i) EXPECT_FLOAT_EQ(part[i], all[70000 * 2 + i]) << i;
}

// Damaged Ogg files, as a fuzzer makes them: cut short anywhere in the headers, bytes flipped
// all over, pages zeroed. Each decode ends with a clip or a clear error; the sanitizer build
// shows that a refused file leaves no memory behind.
TEST(AudioClipTest, DamagedOggFilesEndInAnErrorAndLeaveNothingBehind) {
    const AudioBytes vorbis = oggOf(1, 22050, tone(1, 22050, 0.5));
    // Opus works at 48000 Hz by nature, so the tone is made at that rate.
    const AudioBytes opus = encodeAudio(SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, tone(1, 48000, 0.3));
    std::vector<std::pair<std::string, AudioBytes>> cases;
    for (const auto* base : {&vorbis, &opus}) {
        const std::string kind = base == &vorbis ? "vorbis" : "opus";
        // Several cuts sit on borders of the format: 4 leaves only the capture pattern, 27 the
        // fixed header without its lacing value, 28 the header without a body, and 58 the whole
        // first Vorbis page. Cuts beyond the file's length are left out, as they would damage
        // nothing.
        for (std::size_t cut : {4, 27, 28, 40, 58, 80, 120, 200, 400, 1000, 3000}) {
            if (cut < base->size()) cases.emplace_back(kind + " cut at " + std::to_string(cut), AudioBytes(base->begin(), base->begin() + cut));
        }
        Lcg rng{kind == "vorbis" ? 7u : 11u};
        for (int i = 0; i < 150; ++i) {
            AudioBytes b = *base;
            // Only the first 4096 bytes are hit, which keeps the damage near the headers at the
            // front of the file.
            const std::size_t at = rng.next() % std::min<std::size_t>(b.size(), 4096);
            // The mask lies between 1 and 255, never 0, so the byte really changes. The page's
            // checksum is not made right again, so it no longer matches either.
            b[at] ^= static_cast<std::uint8_t>(1u + rng.next() % 255u);
            cases.emplace_back(kind + " byte " + std::to_string(at) + " changed", std::move(b));
        }
        AudioBytes zeroed = *base;
        // The first page's header takes 28 bytes, so zeroing starts at its body. For Vorbis that
        // page ends at 58, and the zeros run on into the next one.
        std::fill(zeroed.begin() + 28, zeroed.begin() + std::min<std::size_t>(zeroed.size(), 200), 0);
        cases.emplace_back(kind + " zeroed page", std::move(zeroed));
    }
    int refused = 0;
    for (auto& [label, bytes] : cases) {
        // The bytes are moved into the decoder, so from here on only the label tells the cases
        // apart.
        auto clip = AudioClip::decode(std::move(bytes), "x");
        if (clip) {
            EXPECT_GT((*clip)->frameCount(), 0) << label;
            continue;
        }
        ++refused;
        EXPECT_FALSE(clip.error().text().empty()) << label;
    }
    // Each codec gives at most 11 cuts, 150 changed bytes and one zeroed page, 324 cases in all.
    // The bound is a low floor: it shows that the damage reaches the decoder without fixing which
    // cases it refuses.
    EXPECT_GT(refused, 40) << "most damaged headers are refused";

    // The cuts inside the Vorbis headers, with their errors.
    auto cut = AudioClip::decode(AudioBytes(vorbis.begin(), vorbis.begin() + 58), "x");
    EXPECT_FALSE(cut);
    EXPECT_NE(cut.error().text().find("damaged"), std::string::npos) << cut.error().text();
    AudioBytes notAudio = vorbis;
    // Overwrites the packet type and the word "vorbis" at the start of the first body. The
    // checksum is now stale as well, yet the error has to be about the unknown codec.
    std::memcpy(notAudio.data() + 28, "\x01garbage", 8);
    auto other = AudioClip::decode(std::move(notAudio), "x");
    EXPECT_FALSE(other);
    EXPECT_NE(other.error().text().find("neither Vorbis nor Opus"), std::string::npos) << other.error().text();
}

// The bytes of the C library's heap in use (0 where a sanitizer keeps the heap itself).
std::size_t heapInUse() { return mallinfo2().uordblks; }

// What the decoding libraries keep of a file they refuse: each damaged clip is refused with a
// clear error, and refusing it again and again takes no more memory.
TEST(AudioClipTest, RefusedClipsCostNoMemoryHoweverOftenTheyAreDecoded) {
    const AudioBytes vorbis = oggOf(1, 22050, tone(1, 22050, 0.5));
    const AudioBytes opus = encodeAudio(SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, tone(1, 48000, 0.3));
    const std::vector<AudioBytes> vp = oggPages(vorbis), op = oggPages(opus);
    // The cut case below takes its length from the first two pages.
    ASSERT_GE(vp.size(), 3u);
    // A chain whose second stream begins with the same first page twice.
    std::vector<AudioBytes> second;
    // A serial of its own makes these pages a second stream, and the new checksum keeps each of
    // them valid, so that the repeated page is the only thing wrong with the chain.
    for (const auto& page : vp) second.push_back(oggPageFixed(page, 0x5eed));
    std::vector<AudioBytes> chain = vp;
    chain.push_back(second.front());
    chain.insert(chain.end(), second.begin(), second.end());
    // A damaged first page that claims Opus, then a cut Ogg Vorbis stream.
    AudioBytes claim = op.front();
    // Byte 40 lies in the body, behind the 8-byte "OpusHead" mark at 28. The page still names
    // Opus, but its checksum no longer matches.
    claim[40] ^= 0x10;
    std::vector<AudioBytes> opusThenVorbis{claim};
    opusThenVorbis.insert(opusThenVorbis.end(), vp.begin(), vp.end());
    AudioBytes cutVorbis = joined(opusThenVorbis);
    // Ends in the middle of the second Vorbis page, so the Vorbis headers are never complete.
    cutVorbis.resize(claim.size() + vp[0].size() + vp[1].size() / 2);
    struct Case {
        const char* what;
        AudioBytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"a chain repeating a stream's first page", joined(chain), "the audio is damaged"},
        {"a page claiming Opus before damaged Vorbis", cutVorbis, "the audio is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passed as a view, so the same bytes are still there for the repeats below.
        auto first = AudioClip::decode(std::span<const std::uint8_t>(c.bytes), "x");
        ASSERT_FALSE(first);
        EXPECT_NE(first.error().text().find(c.error), std::string::npos) << first.error().text();
        // Measured after the first decode, so that memory the libraries set up once and keep is
        // not counted as growth.
        const std::size_t before = heapInUse();
        for (int i = 0; i < 500; ++i) {
            auto again = AudioClip::decode(std::span<const std::uint8_t>(c.bytes), "x");
            ASSERT_FALSE(again);
            ASSERT_EQ(again.error().text(), first.error().text());
        }
        // 4096 bytes over 500 decodes is about 8 bytes each, so even one small block kept per
        // refusal goes over the limit.
        EXPECT_LT(heapInUse(), before + 4096) << "the heap grew by " << heapInUse() - before << " bytes";
    }
    // The same page claiming Opus before a whole Vorbis stream: read as the Vorbis it holds.
    auto real = AudioClip::decode(joined(opusThenVorbis), "real");
    ASSERT_TRUE(real) << real.error().text();
    EXPECT_EQ((*real)->sampleRate(), 22050);
    // Half a second at 22050 Hz: the page claiming Opus adds no frames.
    EXPECT_EQ((*real)->frameCount(), 11025);
}

TEST(AudioClipTest, ALongClipDamagedPartWayIsRefusedOrStopsWithAnErrorWhenRead) {
    AudioBytes bytes = oggOf(1, 8000, tone(1, 8000, 11.0));
    Lcg rng{3};
    // Steps of 1 to 7 bytes change between 58 and 400 bytes of the 400 from the middle on, so the
    // headers at the front stay whole and the damage falls in the audio.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; i += 1 + rng.next() % 7) bytes[i] ^= 0x5A;
    auto decoded = AudioClip::decode(std::move(bytes), "long");
    // Both outcomes are right: a refusal with a message at decoding, or a clip whose reader meets
    // the damage later. The test holds the decoder to neither.
    if (!decoded) {
        EXPECT_FALSE(decoded.error().text().empty());
        return;
    }
    const auto& clip = *decoded;
    auto reader = clip->openReader();
    ASSERT_TRUE(reader);
    std::vector<float> chunk(4096);
    std::int64_t total = 0;
    // The limit keeps a reader that never reports its end from hanging the test. The whole clip
    // has 88000 frames, which is 22 reads of this size.
    for (int guard = 0; guard < 1000; ++guard) {
        auto n = (*reader)->read(chunk.data(), 4096);
        if (!n) {
            EXPECT_NE(n.error().text().find("damaged"), std::string::npos) << n.error().text();
            break;
        }
        if (*n == 0) break;
        total += *n;
    }
    // Damage may cost frames but must not invent many: one read beyond the stated length is
    // allowed.
    EXPECT_LE(total, clip->frameCount() + 4096);
}

// ---- Sources with the silent output ----

class AudioSourceTest : public EngineTest {
protected:
    // Each call makes a new object, so a test can have several sources. The object's name is the
    // one seen in warnings and start events.
    AudioSource* source(const std::string& name = "Speaker") {
        return SceneObject::create(name)->addComponent<AudioSource>();
    }
};

TEST_F(AudioSourceTest, TimeRunsWithTheAppClockAndAClipThatDoesNotLoopStopsAtItsEnd) {
    EXPECT_EQ(eng().audio().outputName(), "silent");
    auto* s = source();
    s->clip(memoryClip(1, 1000, std::vector<float>(500, 0.1f)));  // 0.5 s
    std::vector<std::string> started;
    // Started belongs to the class, not to one source, and the handler writes to a local vector.
    // It therefore has to be removed before the test ends, or a later start would call it with
    // that vector gone.
    auto token = AudioSource::Started.add([&](AudioSource& a) { started.push_back(a.name() + ":" + a.clip()->name()); });
    s->play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(started, std::vector<std::string>{"Speaker:clip"});
    eng().runFrames(10);  // 0.2 s at 50 fps
    EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
    Time::timeScale(0);
    eng().runFrames(5);
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f) << "a time scale does not hold sound";
    Time::timeScale(1);
    s->pause();
    EXPECT_FALSE(s->isPlaying());
    eng().runFrames(5);
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f) << "paused";
    s->unPause();
    EXPECT_EQ(started.size(), 1u) << "resuming is not a start";
    // Nine frames of 0.02 s bring the time from 0.3 to 0.48 s, still inside the clip; the tenth
    // reaches 0.5 s and ends it.
    eng().runFrames(9);
    EXPECT_TRUE(s->isPlaying());
    eng().runFrames(1);
    EXPECT_FALSE(s->isPlaying()) << "stopped by itself at 0.5 s";
    EXPECT_EQ(s->time(), 0.0f);

    s->loop = true;
    s->play();
    // 0.6 s of playing in a 0.5 s clip: the time wraps to 0.1 s instead of stopping.
    eng().runFrames(30);  // 0.6 s
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f) << "looped round";
    s->time(0.45f);
    EXPECT_NEAR(s->time(), 0.45f, 1e-4f);
    s->clip(memoryClip(1, 1000, std::vector<float>(100, 0.1f)));
    EXPECT_FALSE(s->isPlaying()) << "a new clip stops the old one";
    AudioSource::Started.remove(token);
}

TEST_F(AudioSourceTest, ADisabledSourceCannotStartAndDeactivatingOneStopsIt) {
    auto* s = source();
    s->clip(memoryClip(1, 1000, std::vector<float>(1000, 0.1f)));
    s->enabled(false);
    s->play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "Cannot play clip on Speaker: the audio source is disabled"));
    s->enabled(true);
    s->play();
    eng().runFrames(5);
    // Deactivating stops and rewinds, unlike pause, which kept the time in the test above. The
    // source also drops out of the audio system's count.
    s->sceneObject().setActive(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    EXPECT_EQ(eng().audio().sourceCount(), 0u);
    auto* none = source("Empty");
    none->play();
    EXPECT_FALSE(none->isPlaying()) << "nothing to play";
}

TEST(AudioMixTest, DistanceAndDirectionFollowTheBlendAndRollOff) {
    // mixOf is called directly with a listener made by hand, so no frame has to run and no camera
    // is needed.
    Engine eng;
    auto* o = SceneObject::create("S");
    auto* s = o->addComponent<AudioSource>();
    AudioListener ear;  // at the origin, looking along +z
    s->volume = 0.8f;
    o->transform().position({10, 0, 0});
    AudioMix flat = mixOf(*s, ear);
    EXPECT_FLOAT_EQ(flat.gain, 0.8f) << "2D: its volume wherever it is";
    EXPECT_EQ(flat.direction, glm::vec3(0, 0, 1)) << "2D: in the middle";
    s->spatialBlend = 1;
    s->minDistance = 2;
    AudioMix log = mixOf(*s, ear);
    // The default roll-off divides the minimum distance by the real one: 2 / 10 of the volume 0.8
    // is 0.16.
    EXPECT_NEAR(log.gain, 0.8f * 2 / 10, 1e-5f);
    EXPECT_NEAR(log.direction.x, 1, 1e-5f) << "to the right";
    s->rolloffMode = AudioRolloffMode::Linear;
    s->maxDistance = 18;
    // Linear roll-off falls from full at 2 to nothing at 18, so at 10 it is (18 - 10) / (18 - 2) =
    // 0.5.
    EXPECT_NEAR(mixOf(*s, ear).gain, 0.8f * 0.5f, 1e-5f);
    o->transform().position({20, 0, 0});
    EXPECT_EQ(mixOf(*s, ear).gain, 0.0f) << "beyond the maximum distance";
    s->spatialBlend = 0.5f;
    // Half way between the 2D gain of 0.8 and the 3D gain, which is 0 at this distance.
    EXPECT_NEAR(mixOf(*s, ear).gain, 0.4f, 1e-5f);
    ear.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // turned to face +x
    s->spatialBlend = 1;
    o->transform().position({5, 0, 0});
    EXPECT_NEAR(mixOf(*s, ear).direction.z, 1, 1e-5f) << "now in front";
    s->mute = true;
    EXPECT_EQ(mixOf(*s, ear).gain, 0.0f);
}

// ---- The loopback output ----

class LoopbackTest : public EngineTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the path is built from its root_.
        EngineTest::SetUp();
        wav_ = root_ / "out.wav";
    }
    void startLoopback(std::function<void(std::span<const float>)> sink = {}) {
        // The old engine goes before the new one is built, so two engines never hold the same
        // output file when a test starts the loopback twice. The options are set in between, as
        // the engine takes them when it is constructed.
        engine_.reset();
        options_.audio.output = AudioOptions::Output::Loopback;
        options_.audio.file = wav_;
        options_.audio.sink = std::move(sink);
        engine_ = std::make_unique<Engine>(options_);
        ASSERT_TRUE(eng().audio().status()) << eng().audio().status().error().text();
    }
    std::filesystem::path wav_;
};

// A stereo clip at the output's rate reaches the file unchanged: each of its samples lands at
// the output time the clip started at.
TEST_F(LoopbackTest, AClipLandsInTheFileAtTheOutputTimeItStartedAtSampleForSample) {
    // Returns the file's bytes so that two runs can be compared. Because it returns a value, only
    // EXPECT checks can be used directly in it.
    auto run = [&] {
        startLoopback();
        EXPECT_EQ(eng().audio().outputName(), "loopback to " + wav_.string());
        std::vector<float> samples(2 * 4800);
        for (std::size_t f = 0; f < 4800; ++f) {
            // The left channel climbs by 0.005 a frame, about 164 steps of 16 bits, so a shift of
            // one frame breaks the tolerance of 2 below. The right is constant and negative, which
            // shows swapped channels. The very first frame is already loud, so the start can be
            // found exactly.
            samples[f * 2] = 0.25f + 0.5f * static_cast<float>(f % 100) / 100.0f;
            samples[f * 2 + 1] = -0.25f;
        }
        auto* s = SceneObject::create("Voice")->addComponent<AudioSource>();
        s->clip(memoryClip(2, 48000, samples, "voice"));
        eng().runFrames(13);
        // Taken just before play(), this is the time the clip's first sample must land on: 13
        // frames of 0.02 s, or 12480 samples per channel.
        const double startedAt = eng().audio().outputTime();
        s->play();
        eng().runFrames(20);
        EXPECT_EQ(eng().audio().renderedFrames(), 33 * 960) << "exactly the frames' share of samples";
        // The file is read only after finish(), which completes it.
        EXPECT_TRUE(eng().audio().finish());
        WavData w = readWav(wav_);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 48000);
        EXPECT_EQ(w.frames(), 33u * 960u);
        const auto at = static_cast<std::size_t>(std::llround(startedAt * 48000));
        EXPECT_EQ(at, 13u * 960u);
        EXPECT_EQ(w.firstLoud(100), at) << "silence before, the clip from its start";
        // 37 shares no factor with the ramp's period of 100, so the checks touch every step of the
        // ramp.
        for (std::size_t f = 0; f < 4800; f += 37) {
            EXPECT_NEAR(w.samples[(at + f) * 2], std::lround(samples[f * 2] * 32767), 2) << f;
            EXPECT_NEAR(w.samples[(at + f) * 2 + 1], std::lround(samples[f * 2 + 1] * 32767), 2) << f;
        }
        EXPECT_EQ(w.firstLoud(100, at + 4800), std::string::npos) << "silent after its end";
        std::ifstream in(wav_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string first = run();
    EXPECT_EQ(run(), first) << "a run on virtual time gives the same file every time";
}

TEST_F(LoopbackTest, ASpatialSourceIsHeardFromTheMainCamerasSide) {
    startLoopback();
    auto* cam = SceneObject::create("Main Camera");
    cam->tag("MainCamera");
    cam->addComponent<Camera>();
    auto* s = SceneObject::create("Bee")->addComponent<AudioSource>();
    s->clip(memoryClip(1, 48000, tone(1, 48000, 1.0, 440, 0.5f), "buzz"));
    // The three stretches below last 1.2 s together, longer than the 1 s clip.
    s->loop = true;
    s->spatialBlend = 1;
    s->transform().position({3, 0, 0});  // right of the camera
    s->play();
    eng().runFrames(20);
    cam->transform().rotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));  // turned round: now on its left
    eng().runFrames(20);
    s->spatialBlend = 0;
    eng().runFrames(20);
    ASSERT_TRUE(eng().audio().finish());
    WavData w = readWav(wav_);
    const std::size_t f = 960;  // one frame of samples
    // Each stretch is measured from its sixth frame on, leaving 0.1 s for the mix to settle after
    // a change. Channel 1 is the right one.
    EXPECT_GT(w.peak(1, 5 * f, 20 * f), 2 * w.peak(0, 5 * f, 20 * f)) << "right louder than left";
    EXPECT_GT(w.peak(0, 25 * f, 40 * f), 2 * w.peak(1, 25 * f, 40 * f)) << "left louder than right";
    EXPECT_NEAR(w.peak(0, 45 * f, 60 * f), w.peak(1, 45 * f, 60 * f), 200) << "2D: in the middle";
}

TEST_F(LoopbackTest, AStreamedClipPlaysFromWhereItIsSetLikeItsDecodedSamples) {
    std::vector<float> heard;
    // The sink gathers the output as floats, so the comparison is not limited by the 16-bit steps
    // of the file.
    startLoopback([&](std::span<const float> s) { heard.insert(heard.end(), s.begin(), s.end()); });
    std::vector<float> music(2 * 48000 * 11);
    for (std::size_t f = 0; f < music.size() / 2; ++f) {
        // The channels carry different waves, so a wrong position or swapped channels cannot pass
        // for the right sound.
        music[f * 2] = 0.4f * static_cast<float>(std::sin(f * 0.01));
        music[f * 2 + 1] = 0.4f * static_cast<float>(std::cos(f * 0.003));
    }
    auto clip = clipOf(oggOf(2, 48000, music), "music");
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->streamed());
    // Compared with the decoded clip and not with the generated samples, since Vorbis changes
    // those in encoding.
    const std::vector<float> reference = readAll(*clip);
    auto* s = SceneObject::create("Bgm")->addComponent<AudioSource>();
    s->clip(clip);
    // Set before playing: 5 s is frame 240000 of the clip, where the comparison below begins.
    s->time(5.0f);
    eng().runFrames(1);
    // One frame has run already, so the source starts at a later output position than zero, and
    // the gathered samples have to be indexed from here.
    const std::size_t at = heard.size() / 2;
    s->play();
    eng().runFrames(100);  // 2 s: over ten stream buffers
    ASSERT_GE(heard.size() / 2, at + 96000);
    double worst = 0;
    for (std::size_t f = 0; f < 96000; ++f) {
        worst = std::max(worst, static_cast<double>(std::abs(heard[(at + f) * 2] - reference[(240000 + f) * 2])));
        worst = std::max(worst, static_cast<double>(std::abs(heard[(at + f) * 2 + 1] - reference[(240000 + f) * 2 + 1])));
    }
    EXPECT_LT(worst, 1e-4) << "the stream, refilled while it plays, is the clip itself";
    EXPECT_NEAR(s->time(), 7.0f, 1e-3f);
}

TEST_F(LoopbackTest, AFileThatCannotBeWrittenLeavesTheRunSilentAndNothingHalfWritten) {
    // Set up by hand because startLoopback() expects the output to open, and here it must not: the
    // folder does not exist.
    engine_.reset();
    options_.audio.output = AudioOptions::Output::Loopback;
    options_.audio.file = root_ / "missing/out.wav";
    engine_ = std::make_unique<Engine>(options_);
    EXPECT_FALSE(eng().audio().status());
    EXPECT_NE(eng().audio().status().error().text().find("does not exist"), std::string::npos);
    EXPECT_EQ(eng().audio().outputName(), "silent");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "No sound output"));

    // A writer that never finishes leaves the target as it was and no temp file.
    {
        std::ofstream(wav_) << "old";
        // The writer goes out of scope without being finished, and only then is the folder listed.
        // By that time the samples written must have left no trace.
        auto w = WavWriter::create(wav_, 2, 48000);
        ASSERT_TRUE(w);
        std::vector<float> s(9600, 0.5f);
        ASSERT_TRUE((*w)->write(s));
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(root_)) {
        if (e.is_regular_file()) files.push_back(e.path().filename().string());
    }
    // The exact list proves two things at once: no temporary file remains, and the target is still
    // there. Its text below shows that it was not replaced.
    EXPECT_EQ(files, std::vector<std::string>{"out.wav"});
    std::ifstream in(wav_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
}

}  // namespace
