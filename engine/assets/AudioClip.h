#pragma once
// An audio clip: interleaved float samples (-1 to 1) with their channel count and sample
// rate, decoded from WAV or Ogg (Vorbis, Opus) bytes in memory.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class AudioClip : public Asset {
public:
    static constexpr std::string_view kKind = "audio";
    // Longer clips are refused before they are decoded (about 11 minutes of 48 kHz stereo).
    static constexpr std::int64_t kMaxSamples = std::int64_t{1} << 26;
    static constexpr int kMaxChannels = 16;

    AudioClip() = default;
    // `samples` are interleaved: frame after frame, one value per channel. Throws
    // std::invalid_argument for a channel count or rate out of range, or samples that do
    // not fill whole frames.
    AudioClip(int channels, int sampleRate, std::vector<float> samples);

    std::string_view kind() const override { return kKind; }

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // Samples per channel.
    std::int64_t frameCount() const { return channels_ > 0 ? static_cast<std::int64_t>(samples_.size()) / channels_ : 0; }
    // Seconds.
    float length() const { return sampleRate_ > 0 ? static_cast<float>(static_cast<double>(frameCount()) / sampleRate_) : 0; }
    const std::vector<float>& samples() const { return samples_; }

    // The decoded clip; nullptr with `error` set for bytes that are not WAV or Ogg audio,
    // damaged audio, or a clip longer than the limit.
    static std::shared_ptr<AudioClip> decode(std::span<const std::uint8_t> bytes, std::string name, std::string* error);

private:
    int channels_ = 0;
    int sampleRate_ = 0;
    std::vector<float> samples_;
};

}  // namespace engine
