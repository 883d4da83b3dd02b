/*
 * Turns the state of audio sources into OpenAL voices and sends the sound to a device or to a
 * loopback renderer that fills a WAV file, a sink or both. Each sync compares a source with the
 * voice kept under its instance id: a changed generation starts the voice afresh, otherwise only
 * pause, loop, gain and direction are carried over. Short clips share one buffer per clip, while
 * streamed clips pass through a small ring of buffers that must be refilled during sync and
 * render. OpenAL calls act on the current context, so the public methods that touch OpenAL make
 * this output's context current first.
 */
#include "engine/audio/AudioOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "engine/audio/AudioSource.h"
#include "engine/audio/WavWriter.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

AudioMix mixOf(const AudioSource& source, const AudioListener& listener) {
    AudioMix mix;
    const float volume = source.mute ? 0.0f : std::clamp(std::isfinite(source.volume) ? source.volume : 0.0f, 0.0f, 1.0f);
    const float blend = std::clamp(std::isfinite(source.spatialBlend) ? source.spatialBlend : 0.0f, 0.0f, 1.0f);
    mix.gain = volume;
    if (blend <= 0) return mix;
    // The conjugate of a unit quaternion is its inverse, so this turns the world offset into the
    // listener's own axes.
    const glm::vec3 relative = glm::conjugate(listener.rotation) * (source.transform().position() - listener.position);
    const float distance = glm::length(relative);
    const float minD = std::max(0.0f, std::isfinite(source.minDistance) ? source.minDistance : 1.0f);
    // The maximum is never below the minimum, which the roll-off formulas rely on.
    const float maxD = std::max(minD, std::isfinite(source.maxDistance) ? source.maxDistance : minD);
    float attenuation = 1;
    if (!std::isfinite(distance)) {
        attenuation = 0;
    } else if (source.rolloffMode == AudioRolloffMode::Linear) {
        // Testing the far end first also covers equal distances: the division is reached only when
        // maxD is greater than minD.
        if (distance >= maxD) attenuation = 0;
        else if (distance > minD) attenuation = 1 - (distance - minD) / (maxD - minD);
    } else if (distance > minD && minD > 0) {
        // Capping the distance at maxD stops the fading there instead of silencing the source:
        // with 2 and 500, a distance of 8 gives 0.25, and anything past 500 stays at 0.004.
        attenuation = minD / std::min(distance, maxD);
    } else if (distance > minD) {
        attenuation = 0;  // a minimum distance of 0 is heard nowhere but at the listener
    }
    mix.gain = volume * ((1 - blend) + blend * attenuation);
    if (distance > 1e-6f && std::isfinite(distance)) {
        // A partly spatial source is pulled towards straight ahead. At blend 0.5 a source exactly
        // behind cancels to a zero vector, which the length check below leaves at the default
        // forward direction.
        const glm::vec3 towards = glm::mix(glm::vec3(0, 0, 1), relative / distance, blend);
        const float len = glm::length(towards);
        if (len > 1e-6f) mix.direction = towards / len;
    }
    return mix;
}

namespace {

constexpr int kStreamBuffers = 4;
constexpr std::int64_t kStreamFrames = 8192;
constexpr std::int64_t kRenderChunk = 2048;
constexpr int kBufferCollectEvery = 120;

// Interleaved samples as OpenAL takes them: mono and stereo as they are, more channels folded
// into stereo (even channels left, odd right).
std::vector<float> alSamples(const float* in, std::int64_t frames, int channels, ALenum& format) {
    // The number of samples is frames times channels. The folded case divides each side by the
    // channels it took, so the sum cannot grow louder than its inputs: three channels give a left
    // of (c0 + c2) / 2 and a right of c1.
    if (channels <= 2) {
        format = channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
        return std::vector<float>(in, in + frames * channels);
    }
    format = AL_FORMAT_STEREO_FLOAT32;
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    const int left = (channels + 1) / 2, right = channels / 2;
    for (std::int64_t f = 0; f < frames; ++f) {
        float l = 0, r = 0;
        for (int c = 0; c < channels; ++c) (c % 2 == 0 ? l : r) += in[f * channels + c];
        out[f * 2] = l / left;
        out[f * 2 + 1] = r / right;
    }
    return out;
}

// What OpenAL currently holds for one source, so that a sync sends only the differences. The
// generation starts at the largest value, which differs from a new source's 0 and therefore forces
// a start.
struct Voice {
    ALuint source = 0;
    std::uint64_t generation = ~std::uint64_t{0};
    AudioSource::State state = AudioSource::State::Stopped;  // as OpenAL was told
    std::uint64_t bufferSerial = 0;                          // the clip buffer attached, 0 for none
    bool loop = false;                                       // AL_LOOPING as last set
    // Streamed clips: the clip (kept for its reader), the reader and the buffers queued in turn.
    std::shared_ptr<AudioClip> clip;
    std::unique_ptr<AudioClip::Reader> reader;
    ALuint buffers[kStreamBuffers]{};
    bool streaming = false;
    bool streamLoop = false;
    // Set when the reader has no more to give or has failed. It keeps a voice that ran out from
    // being taken for one that starved and being started again.
    bool ended = false;
};

// Whether the machine may have somewhere to play sound: sound hardware or a sound server.
// Without either, the device is not asked for at all, which spares the terminal the sound
// libraries' own complaints.
bool mayHaveSoundDevice() {
    namespace fs = std::filesystem;
    // The error_code form of exists() makes an unreadable path count as absent instead of
    // throwing.
    std::error_code ec;
    if (std::getenv("PULSE_SERVER") || std::getenv("ALSOFT_DRIVERS")) return true;
    for (const char* p : {"/dev/snd", "/dev/dsp", "/run/pulse/native", "/var/run/pulse/native"}) {
        if (fs::exists(p, ec)) return true;
    }
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        for (const char* p : {"pulse/native", "pipewire-0"}) {
            if (fs::exists(fs::path(run) / p, ec)) return true;
        }
    }
    return false;
}

class OpenAlOutput final : public AudioOutput {
public:
    static Result<std::unique_ptr<AudioOutput>> device() {
        if (!mayHaveSoundDevice()) return Error::because("no sound hardware or sound server on this machine");
        // OpenAL's own log stays quiet unless asked for; failures come back as errors here.
        ::setenv("ALSOFT_LOGLEVEL", "0", 0);
        ALCdevice* dev = alcOpenDevice(nullptr);
        if (!dev) return Error::because("no sound device");
        // The object owns the device from here on, so the early return below closes it through the
        // destructor.
        auto out = std::unique_ptr<OpenAlOutput>(new OpenAlOutput(dev));
        out->context_ = alcCreateContext(dev, nullptr);
        if (!out->context_) return Error::because("the sound device cannot be used");
        const ALCchar* n = alcGetString(dev, ALC_DEVICE_SPECIFIER);
        out->name_ = std::string("device ") + (n ? n : "");
        out->setUp();
        return std::unique_ptr<AudioOutput>(std::move(out));
    }

    static Result<std::unique_ptr<AudioOutput>> loopback(int rate, const std::filesystem::path& file,
                                                         std::function<void(std::span<const float>)> sink) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return Error::because("OpenAL has no loopback renderer");
        // The loopback calls belong to an extension, so their addresses are looked up at run time
        // and each is checked before use.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !supported || !render) return Error::because("OpenAL has no loopback renderer");
        std::unique_ptr<WavWriter> wav;
        if (!file.empty()) {
            auto w = WavWriter::create(file, 2, rate);
            if (!w) return w.error();
            wav = std::move(*w);
        }
        ALCdevice* dev = open(nullptr);
        if (!dev) return Error::because("the OpenAL loopback renderer cannot be opened");
        auto out = std::unique_ptr<OpenAlOutput>(new OpenAlOutput(dev));
        // Asked before the context is created, because the renderer must accept this exact rate,
        // layout and sample type for the attributes below to hold.
        if (!supported(dev, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            return Error::because(fmt::format("the loopback renderer cannot render {} Hz stereo", rate));
        }
        // Plain stereo, the same on every machine: no head-related filtering.
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                ALC_FREQUENCY,            rate,            ALC_HRTF_SOFT,        ALC_FALSE,
                                0};
        out->context_ = alcCreateContext(dev, attrs);
        if (!out->context_) return Error::because("the OpenAL loopback renderer cannot be used");
        out->render_ = render;
        out->wav_ = std::move(wav);
        out->sink_ = std::move(sink);
        out->name_ = out->wav_ ? "loopback to " + file.string() : "loopback";
        out->setUp();
        return std::unique_ptr<AudioOutput>(std::move(out));
    }

    // The order matters: OpenAL refuses to delete a buffer that a source still uses, so voices go
    // before the shared clip buffers. The context is then released as current before it is
    // destroyed, and the device is closed last.
    ~OpenAlOutput() override {
        if (context_) {
            makeCurrent();
            for (auto& [id, v] : voices_) drop(v);
            for (auto& [serial, b] : buffers_) alDeleteBuffers(1, &b.buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context_);
        }
        if (device_) alcCloseDevice(device_);
    }

    std::string name() const override { return name_; }

    void sync(const std::vector<AudioSource*>& sources, const AudioListener& listener) override {
        makeCurrent();
        // The index operator creates an empty voice the first time a source is seen; syncVoice
        // asks for the OpenAL source only when there is something to play.
        for (AudioSource* s : sources) syncVoice(*s, voices_[s->instanceId()], listener);
        if (++syncs_ % kBufferCollectEvery == 0) collectBuffers();
    }

    // Does nothing for a device, where render_ is null. Frames are rendered in chunks, 5000 as
    // 2048, 2048 and 904, and streamed voices are refilled before each one. A full ring holds 4 *
    // 8192 = 32768 frames, so a long request would otherwise run it dry midway.
    void render(std::int64_t frames) override {
        if (!render_ || frames <= 0) return;
        makeCurrent();
        mix_.resize(static_cast<std::size_t>(kRenderChunk) * 2);
        while (frames > 0) {
            const std::int64_t n = std::min(frames, kRenderChunk);
            for (auto& [id, v] : voices_) {
                if (v.streaming && v.state == AudioSource::State::Playing) refill(v);
            }
            render_(device_, mix_.data(), static_cast<ALCsizei>(n));
            std::span<const float> out(mix_.data(), static_cast<std::size_t>(n) * 2);
            if (wav_) {
                Status st = wav_->write(out);
                // A failed write is logged once, but later chunks are still offered to the file
                // and the sink still gets its samples.
                if (!st && !wavFailed_) {
                    wavFailed_ = true;
                    Log::Error("Cannot write the sound file: {0}", st.error().text());
                }
            }
            if (sink_) sink_(out);
            frames -= n;
        }
    }

    void release(const AudioSource& source) override {
        auto it = voices_.find(source.instanceId());
        if (it == voices_.end()) return;
        makeCurrent();
        drop(it->second);
        voices_.erase(it);
    }

    // The writer is dropped after its result is taken, so a second call has nothing to finish and
    // returns success.
    Status finish() override {
        if (!wav_) return {};
        Status st = wav_->finish();
        wav_.reset();
        return st;
    }

private:
    explicit OpenAlOutput(ALCdevice* dev) : device_(dev) {}

    void setUp() {
        makeCurrent();
        // Distance and direction are worked out per source (mixOf); OpenAL only pans.
        alDistanceModel(AL_NONE);
        alDopplerFactor(0);
        alGetError();
    }

    void makeCurrent() {
        if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    }

    // Gives back everything a voice owns in OpenAL. The source is stopped and its buffer set to 0
    // first, which also empties a stream's queue; only then can the stream buffers be deleted.
    void drop(Voice& v) {
        if (v.source) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            alDeleteSources(1, &v.source);
            v.source = 0;
        }
        if (v.buffers[0]) alDeleteBuffers(kStreamBuffers, v.buffers);
        std::fill(std::begin(v.buffers), std::end(v.buffers), 0u);
        v.bufferSerial = 0;
        v.reader.reset();
        v.clip.reset();
    }

    // Empties a voice but keeps its OpenAL source and stream buffers, so the next start can reuse
    // them. Needs a valid source. Stopping comes first because OpenAL rejects a buffer change on a
    // playing source.
    void detach(Voice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        v.bufferSerial = 0;
        v.reader.reset();
        v.clip.reset();
        v.streaming = false;
    }

    // Brings one voice in line with its source. A stopped source or one without a clip is only
    // detached, and its generation is noted so that the stop itself does not count as a start.
    void syncVoice(const AudioSource& s, Voice& v, const AudioListener& listener) {
        const bool wanted = s.state() != AudioSource::State::Stopped && s.clip();
        if (!wanted) {
            if (v.source && v.state != AudioSource::State::Stopped) detach(v);
            v.state = AudioSource::State::Stopped;
            v.generation = s.generation();
            return;
        }
        if (!v.source) {
            alGetError();
            alGenSources(1, &v.source);
            // OpenAL has a limited number of sources. A voice that gets none stays empty and asks
            // again at the next sync, while the message appears only once per output.
            if (alGetError() != AL_NO_ERROR) {
                v.source = 0;
                if (!outOfVoices_) {
                    outOfVoices_ = true;
                    Log::Error("Too many sounds at once: {0} on {1} is not heard", s.clip()->name(), s.name());
                }
                return;
            }
            // With relative positions the listener stays at the origin, so the direction from
            // mixOf can be passed as the position. Direct channels send stereo clips straight to
            // the left and right outputs instead of placing them in space.
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
            alSourcei(v.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
            v.generation = ~std::uint64_t{0};
        }
        if (v.generation != s.generation()) {
            start(s, v);
        } else {
            // The source is either playing or paused here, since stopped ones returned above.
            // Pausing leaves the generation alone, so the voice resumes where it stood without a
            // restart.
            if (s.state() != v.state) {
                if (s.state() == AudioSource::State::Playing) alSourcePlay(v.source);
                else alSourcePause(v.source);
                v.state = s.state();
            }
            // Streams loop by rewinding the reader in fill; AL_LOOPING would repeat only the
            // queued buffers. A change therefore takes effect on parts that are not queued yet.
            if (v.streaming) {
                v.streamLoop = s.loop;
            } else if (v.loop != s.loop) {
                alSourcei(v.source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
                v.loop = s.loop;
            }
            if (v.state == AudioSource::State::Playing) {
                if (v.streaming) refill(v);
                // A device that ran dry (a long frame) stops the voice: start it again where
                // the source is.
                ALint st = AL_PLAYING;
                alGetSourcei(v.source, AL_SOURCE_STATE, &st);
                // A stopped voice is restarted only if it should still have sound: a stream whose
                // reader has not ended, or a looping clip. A plain clip that reached its end stays
                // silent until the source's own clock catches up.
                if (st == AL_STOPPED && (v.streaming ? !v.ended : s.loop)) start(s, v);
            }
        }
        const AudioMix mix = mixOf(s, listener);
        alSourcef(v.source, AL_GAIN, mix.gain);
        // OpenAL's default listener looks along negative z, while z points forward here, so
        // straight ahead (0, 0, 1) is sent as (0, 0, -1).
        alSource3f(v.source, AL_POSITION, mix.direction.x, mix.direction.y, -mix.direction.z);
    }

    // Starts the voice from the source's current position, throwing away whatever was attached or
    // queued. The state stays Stopped until the last line, so a failure on the way leaves the
    // voice marked as not playing.
    void start(const AudioSource& s, Voice& v) {
        detach(v);
        v.generation = s.generation();
        v.state = AudioSource::State::Stopped;
        const std::shared_ptr<AudioClip>& clip = s.clip();
        v.ended = false;
        if (!clip->streamed()) {
            ALuint buffer = bufferFor(clip);
            if (!buffer) return;
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
            v.bufferSerial = clip->serial();
            alSourcei(v.source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
            v.loop = s.loop;
            // The position may equal the clip's length, but OpenAL needs an offset inside the
            // buffer: for 1000 frames, 1000 becomes 999. An empty clip gives 0.
            const std::int64_t offset = std::clamp<std::int64_t>(s.timeSamples(), 0, std::max<std::int64_t>(clip->frameCount() - 1, 0));
            alSourcei(v.source, AL_SAMPLE_OFFSET, static_cast<ALint>(offset));
        } else {
            v.streaming = true;
            v.streamLoop = s.loop;
            v.clip = clip;
            alSourcei(v.source, AL_LOOPING, AL_FALSE);
            v.loop = false;
            if (!v.buffers[0]) alGenBuffers(kStreamBuffers, v.buffers);
            auto reader = clip->openReader();
            if (!reader) {
                streamFailed(v, reader.error());
                return;
            }
            v.reader = std::move(*reader);
            if (Status st = v.reader->seek(s.timeSamples()); !st) {
                streamFailed(v, st.error());
                return;
            }
            // A short clip may not need the whole ring: 10000 frames without looping fill one
            // buffer with 8192 and a second with 1808, and the third call returns false.
            for (ALuint b : v.buffers) {
                if (!fill(v, b)) break;
            }
        }
        // A paused source is prepared but not played; a later sync sees the state change and calls
        // alSourcePlay.
        if (s.state() == AudioSource::State::Playing) alSourcePlay(v.source);
        v.state = s.state();
    }

    // Queues the next part of a streamed clip into `buffer`; false at its end.
    bool fill(Voice& v, ALuint buffer) {
        if (v.ended || !v.reader) return false;
        const int ch = v.clip->channels();
        stream_.resize(static_cast<std::size_t>(kStreamFrames) * ch);
        std::int64_t got = 0;
        bool rewound = false;
        // Reads until the buffer is full, crossing the loop point if needed, so short loops have
        // no gaps: a looping clip of 3000 frames gives 3000, 3000 and 2192. Frames read before an
        // error or the end are still queued.
        while (got < kStreamFrames) {
            auto n = v.reader->read(stream_.data() + got * ch, kStreamFrames - got);
            if (!n) {
                streamFailed(v, n.error());
                break;
            }
            if (*n > 0) {
                got += *n;
                rewound = false;
                continue;
            }
            // A read of 0 frames means the end. If the read right after a rewind also gives
            // nothing, the clip is empty and the stream ends here, as the loop would otherwise
            // never finish.
            if (!v.streamLoop || rewound || !v.reader->seek(0)) {
                v.ended = true;
                break;
            }
            rewound = true;
        }
        if (got == 0) return false;
        ALenum format = AL_FORMAT_MONO_FLOAT32;
        std::vector<float> data = alSamples(stream_.data(), got, ch, format);
        alBufferData(buffer, format, data.data(), static_cast<ALsizei>(data.size() * sizeof(float)), v.clip->sampleRate());
        alSourceQueueBuffers(v.source, 1, &buffer);
        return true;
    }

    // Takes back the buffers that have been played, oldest first, and queues each again with new
    // data. It stops at the first one that cannot be filled.
    void refill(Voice& v) {
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(v.source, 1, &b);
            if (!fill(v, b)) break;
        }
    }

    void streamFailed(Voice& v, const Error& e) {
        v.ended = true;
        Log::Error("Cannot go on playing {0}: {1}", v.clip ? v.clip->name() : std::string("a clip"), e.text());
    }

    // Returns the buffer shared by voices that play this clip, uploading it on first use, or 0 on
    // failure. Failures are not cached, so a later start tries again.
    ALuint bufferFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers_.find(clip->serial());
        if (it != buffers_.end()) return it->second.buffer;
        ALenum format = AL_FORMAT_MONO_FLOAT32;
        std::vector<float> data = alSamples(clip->samples().data(), clip->frameCount(), clip->channels(), format);
        ALuint buffer = 0;
        // Clears any older error, so that the check below speaks only for this upload.
        alGetError();
        alGenBuffers(1, &buffer);
        alBufferData(buffer, format, data.data(), static_cast<ALsizei>(data.size() * sizeof(float)), clip->sampleRate());
        if (alGetError() != AL_NO_ERROR) {
            if (buffer) alDeleteBuffers(1, &buffer);
            Log::Error("The sound {0} cannot be played ({1} channels at {2} Hz)", clip->name(), clip->channels(), clip->sampleRate());
            return 0;
        }
        buffers_.emplace(clip->serial(), ClipBuffer{clip, buffer});
        return buffer;
    }

    // Frees the buffers of clips that are gone and that no voice holds.
    void collectBuffers() {
        std::unordered_set<std::uint64_t> attached;
        for (const auto& [id, v] : voices_) {
            if (v.bufferSerial) attached.insert(v.bufferSerial);
        }
        for (auto it = buffers_.begin(); it != buffers_.end();) {
            // Both conditions are needed: a plain voice keeps only the clip's serial, so the clip
            // can be gone while its buffer is still attached and cannot be deleted.
            if (it->second.clip.expired() && !attached.count(it->first)) {
                alDeleteBuffers(1, &it->second.buffer);
                it = buffers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    struct ClipBuffer {
        // Weak, so that the cache does not keep a clip's samples in memory after its last user
        // lets go.
        std::weak_ptr<AudioClip> clip;
        ALuint buffer = 0;
    };

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    std::string name_;
    std::unordered_map<std::uint64_t, Voice> voices_;  // by the source's instance id
    std::unordered_map<std::uint64_t, ClipBuffer> buffers_;  // by the clip's serial
    std::unique_ptr<WavWriter> wav_;
    bool wavFailed_ = false;
    std::function<void(std::span<const float>)> sink_;
    std::vector<float> mix_;
    std::vector<float> stream_;
    std::uint64_t syncs_ = 0;
    bool outOfVoices_ = false;
};

}  // namespace

Result<std::unique_ptr<AudioOutput>> AudioOutput::openDevice() { return OpenAlOutput::device(); }

Result<std::unique_ptr<AudioOutput>> AudioOutput::openLoopback(int sampleRate, const std::filesystem::path& file,
                                                              std::function<void(std::span<const float>)> sink) {
    return OpenAlOutput::loopback(sampleRate, file, std::move(sink));
}

}  // namespace engine
