#pragma once
// An audio clip: float samples (-1 to 1) with their channel count and sample rate, decoded
// from WAV or Ogg (Vorbis, Opus) bytes in memory.
//
// Short clips are decoded once, into interleaved samples. Ogg Vorbis clips longer than
// kStreamSeconds stay compressed: the clip keeps the file's bytes, and whoever plays it opens a
// reader that decodes a little at a time (the audio output does so while the clip plays), so a
// ten-minute piece of music costs its compressed size, not 200 MB of samples.
//
// The codec is told by the bytes themselves (an Ogg file's by its first stream that names one,
// as the decoders see the pages): Ogg Vorbis is read with libvorbisfile, Ogg Opus with
// libopusfile, WAV with libsndfile; anything else is refused before a library sees it. A
// damaged Ogg Vorbis file is refused once a run: libvorbisfile keeps a little memory of each
// file it refuses, so the same bytes decoded again get the same error without the library.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

class AudioClip : public Asset {
public:
    static constexpr std::string_view kKind = "audio";
    // Longer clips are refused before they are decoded (about 11 minutes of 48 kHz stereo).
    static constexpr std::int64_t kMaxSamples = std::int64_t{1} << 26;
    // A streamed clip may be longer, up to this many frames (over 12 hours at 48 kHz).
    static constexpr std::int64_t kMaxStreamFrames = std::int64_t{1} << 31;
    static constexpr int kMaxChannels = 16;
    // Ogg Vorbis clips longer than this are streamed rather than decoded at once.
    static constexpr double kStreamSeconds = 10;

    // Reads a clip's samples from the start or from any frame: interleaved, one value per
    // channel a frame.
    class Reader {
    public:
        virtual ~Reader() = default;
        // Up to `frames` frames into `out` (room for frames × channels values): how many were
        // read, 0 at the end of the clip, or an error for damaged data.
        virtual Result<std::int64_t> read(float* out, std::int64_t frames) = 0;
        // Moves to frame `frame` (0 to frameCount()).
        virtual Status seek(std::int64_t frame) = 0;
    };

    AudioClip() = default;
    // A decoded clip. `samples` are interleaved: frame after frame, one value per channel.
    // Throws std::invalid_argument for a channel count or rate out of range, or samples that
    // do not fill whole frames.
    AudioClip(int channels, int sampleRate, std::vector<float> samples);

    std::string_view kind() const override { return kKind; }

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // Samples per channel.
    std::int64_t frameCount() const { return frames_; }
    // Seconds.
    float length() const { return sampleRate_ > 0 ? static_cast<float>(static_cast<double>(frames_) / sampleRate_) : 0; }
    // The decoded samples (empty for a streamed clip).
    const std::vector<float>& samples() const { return samples_; }
    // Kept compressed and decoded while it plays.
    bool streamed() const { return encoded_ != nullptr; }
    // A number no other clip of this run has (outputs key their copies of a clip by it).
    std::uint64_t serial() const { return serial_; }

    // A reader from the first frame, for either form of clip; each reader is independent.
    // A reader must not outlive its clip.
    Result<std::unique_ptr<Reader>> openReader() const;

    // The decoded (or, for a long Ogg Vorbis clip, checked and kept) clip, or why the bytes
    // are not WAV or Ogg audio, are damaged, or make a clip longer than the limits.
    static Result<std::shared_ptr<AudioClip>> decode(std::span<const std::uint8_t> bytes, std::string name);
    // The same, taking the bytes over (a streamed clip keeps them without a copy).
    static Result<std::shared_ptr<AudioClip>> decode(std::vector<std::uint8_t>&& bytes, std::string name);

private:
    static Result<std::shared_ptr<AudioClip>> decodeBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    static std::uint64_t nextSerial();

    int channels_ = 0;
    int sampleRate_ = 0;
    std::int64_t frames_ = 0;
    std::vector<float> samples_;
    std::shared_ptr<const std::vector<std::uint8_t>> encoded_;  // a streamed clip's Ogg Vorbis file
    std::uint64_t serial_ = nextSerial();
};

}  // namespace engine
