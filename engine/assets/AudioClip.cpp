#include "engine/assets/AudioClip.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

constexpr int kMaxSampleRate = 768000;

// libsndfile reads the clip straight from memory through these.
struct MemoryFile {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : -1;
    if (base < 0) return -1;
    sf_count_t to = base + offset;
    if (to < 0) return -1;
    f->pos = std::min(to, f->size);
    return f->pos;
}

sf_count_t memRead(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (count <= 0) return 0;
    sf_count_t n = std::min(count, f->size - f->pos);
    if (n <= 0) return 0;
    std::memcpy(out, f->data + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

AudioClip::AudioClip(int channels, int sampleRate, std::vector<float> samples)
    : channels_(channels), sampleRate_(sampleRate), samples_(std::move(samples)) {
    if (channels < 1 || channels > kMaxChannels) throw std::invalid_argument(fmt::format("{} channels are not possible", channels));
    if (sampleRate < 1 || sampleRate > kMaxSampleRate) {
        throw std::invalid_argument(fmt::format("a sample rate of {} Hz is not possible", sampleRate));
    }
    if (samples_.size() % static_cast<std::size_t>(channels) != 0) {
        throw std::invalid_argument(fmt::format("{} samples do not make whole frames of {} channels", samples_.size(), channels));
    }
}

std::shared_ptr<AudioClip> AudioClip::decode(std::span<const std::uint8_t> bytes, std::string name, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<AudioClip> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (bytes.empty()) return fail("the audio is empty");
    MemoryFile file{bytes.data(), static_cast<sf_count_t>(bytes.size()), 0};
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) return fail(fmt::format("not readable as WAV or Ogg audio: {}", sf_strerror(nullptr)));
    struct Closer {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};

    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_OGG) {
        SF_FORMAT_INFO fi{};
        fi.format = major;
        const char* what = sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.name ? fi.name : "another format";
        return fail(fmt::format("the audio is {}, not WAV or Ogg", what));
    }
    if (info.channels < 1 || info.channels > kMaxChannels) {
        return fail(fmt::format("the audio has {} channels, at most {} are allowed", info.channels, kMaxChannels));
    }
    if (info.samplerate < 1 || info.samplerate > kMaxSampleRate) {
        return fail(fmt::format("the audio's sample rate of {} Hz is out of range", info.samplerate));
    }
    std::int64_t maxFrames = kMaxSamples / info.channels;
    if (info.frames > maxFrames) {
        return fail(fmt::format("the clip is {} samples long, more than the {} allowed",
                                static_cast<std::int64_t>(info.frames) * info.channels, kMaxSamples));
    }
    // The header's frame count may be wrong in damaged files: read until the data ends, never
    // past the limit.
    std::vector<float> samples;
    if (info.frames > 0) samples.reserve(static_cast<std::size_t>(info.frames) * info.channels);
    std::vector<float> chunk(static_cast<std::size_t>(4096) * info.channels);
    std::int64_t frames = 0;
    for (;;) {
        sf_count_t n = sf_readf_float(sf, chunk.data(), 4096);
        if (n <= 0) break;
        frames += n;
        if (frames > maxFrames) return fail(fmt::format("the clip is longer than the {} samples allowed", kMaxSamples));
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + n * info.channels);
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) return fail(fmt::format("the audio is damaged: {}", sf_strerror(sf)));
    if (frames == 0) return fail("the audio holds no samples");
    auto clip = std::make_shared<AudioClip>(info.channels, info.samplerate, std::move(samples));
    clip->name(std::move(name));
    return clip;
}

}  // namespace engine
