/*
 * Makes sound for tests in memory and reads written sound back for checking. Interleaved float
 * samples, for example from tone, go through encodeAudio, which lets libsndfile write into a byte
 * vector by way of callbacks; wavOf and oggOf only choose its format. An encoded Ogg file can then
 * be split by oggPages, its pages altered and given a valid checksum by oggPageFixed, and put back
 * in any order with joined. In the other direction readWav accepts one strict header layout and
 * returns a WavData, whose methods measure in frames, not samples. The functions share no state.
 */
#pragma once
// Sound for the audio tests: clips of given samples encoded as WAV or Ogg in memory
// (libsndfile), Ogg files taken apart into pages and put together again, tones and bursts to
// put in them, and a reader for the 16-bit WAV files the loopback output writes.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {

using AudioBytes = std::vector<std::uint8_t>;

// `samples` (interleaved) encoded in `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_OGG |
// SF_FORMAT_VORBIS, ...).
inline AudioBytes encodeAudio(int format, int channels, int rate, const std::vector<float>& samples) {
    struct Buffer {
        AudioBytes data;
        sf_count_t pos = 0;
    } buf;
    SF_VIRTUAL_IO io;
    io.get_filelen = [](void* u) { return static_cast<sf_count_t>(static_cast<Buffer*>(u)->data.size()); };
    io.seek = [](sf_count_t off, int whence, void* u) -> sf_count_t {
        auto* b = static_cast<Buffer*>(u);
        sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b->pos : static_cast<sf_count_t>(b->data.size());
        // Held at zero from below but not at the end from above: a read past the end gives 0
        // bytes, and a write there grows the buffer, with zeros filling the gap.
        b->pos = std::max<sf_count_t>(0, base + off);
        return b->pos;
    };
    io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* b = static_cast<Buffer*>(u);
        sf_count_t n = std::clamp<sf_count_t>(static_cast<sf_count_t>(b->data.size()) - b->pos, 0, count);
        std::memcpy(ptr, b->data.data() + b->pos, static_cast<std::size_t>(n));
        b->pos += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* b = static_cast<Buffer*>(u);
        // Grows the buffer but never shrinks it, so a write after a seek back replaces bytes in
        // place, as when a header gets its final sizes. With 100 bytes held, writing 4 at position
        // 40 leaves the size at 100.
        if (b->data.size() < static_cast<std::size_t>(b->pos + count)) b->data.resize(static_cast<std::size_t>(b->pos + count));
        std::memcpy(b->data.data() + b->pos, ptr, static_cast<std::size_t>(count));
        b->pos += count;
        return count;
    };
    io.tell = [](void* u) { return static_cast<Buffer*>(u)->pos; };
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &buf);
    if (!sf) throw std::runtime_error(std::string("cannot encode the test audio: ") + sf_strerror(nullptr));
    // The count is in frames, so samples left over after the last whole frame are not written: 7
    // samples in stereo make 3 frames.
    sf_writef_float(sf, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
    // Closing writes out what the encoder still holds and completes the file, so the bytes may be
    // taken from the buffer only after it.
    sf_close(sf);
    return std::move(buf.data);
}

inline AudioBytes wavOf(int channels, int rate, const std::vector<float>& samples) {
    return encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, samples);
}
inline AudioBytes oggOf(int channels, int rate, const std::vector<float>& samples) {
    return encodeAudio(SF_FORMAT_OGG | SF_FORMAT_VORBIS, channels, rate, samples);
}

// The pages of an Ogg file, each whole (header, lacing and body).
inline std::vector<AudioBytes> oggPages(const AudioBytes& ogg) {
    std::vector<AudioBytes> pages;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        // Byte 26 of the 27-byte fixed header counts the lacing values that follow it, and their
        // sum is the body's length. One lacing value of 30 gives a page of 27 + 1 + 30 = 58 bytes.
        const std::size_t segments = ogg[at + 26];
        std::size_t length = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) length += ogg[at + 27 + i];
        pages.emplace_back(ogg.begin() + static_cast<long>(at), ogg.begin() + static_cast<long>(at + length));
        at += length;
    }
    return pages;
}
// A page with its checksum made right (after a change), and with `serial` when given.
inline AudioBytes oggPageFixed(AudioBytes page, std::optional<std::uint32_t> serial = std::nullopt) {
    // Stores a 32-bit number little-endian, as Ogg does: 0x5eed becomes ed 5e 00 00.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) page[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    if (serial) put(14, *serial);
    // The checksum covers the whole page with its own field taken as zero, so the field is cleared
    // first, and the serial has to be in place before the sum is made.
    put(22, 0);
    std::uint32_t crc = 0;
    for (std::uint8_t byte : page) {
        // Ogg's CRC-32 runs from the highest bit down, starting at 0 and with no final inversion,
        // so a common reflected CRC-32 routine would give another value.
        crc ^= std::uint32_t{byte} << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    put(22, crc);
    return page;
}
inline AudioBytes joined(const std::vector<AudioBytes>& parts) {
    AudioBytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline void saveAudio(const std::filesystem::path& file, const AudioBytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A sine of `hz` at `amplitude` for `seconds`, the same on every channel.
inline std::vector<float> tone(int channels, int rate, double seconds, double hz = 440, float amplitude = 0.5f) {
    // Rounded, not cut off, so that a product landing just under a whole number loses no frame:
    // 0.5 s at 22050 Hz is 11025 frames.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        float v = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(f) / rate));
        for (int c = 0; c < channels; ++c) out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return out;
}

// A 16-bit PCM WAV file's samples (interleaved) with its format.
struct WavData {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    // The first frame from `from` on where any channel's magnitude exceeds `level`, or npos.
    std::size_t firstLoud(std::int16_t level, std::size_t from = 0) const {
        // Walks over samples and divides the index by the channel count at the end: in stereo,
        // sample 7 belongs to frame 3. The level itself does not count as loud.
        for (std::size_t i = from * static_cast<std::size_t>(channels); i < samples.size(); ++i) {
            if (std::abs(samples[i]) > level) return i / static_cast<std::size_t>(channels);
        }
        return std::string::npos;
    }
    // The largest magnitude on `channel` over frames [from, to).
    int peak(int channel, std::size_t from, std::size_t to) const {
        int p = 0;
        // The end is limited to the frames there are, and an empty range gives 0.
        for (std::size_t f = from; f < std::min(to, frames()); ++f) {
            p = std::max(p, std::abs(static_cast<int>(samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)])));
        }
        return p;
    }
};

inline WavData readWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    AudioBytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t at) { return static_cast<int>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | (u16(at + 2) << 16)); };
    // The length is tested first, so the fixed offsets after it are read only when 44 bytes exist.
    // Finding "data" at 36 means a 16-byte format chunk with no other chunk before the samples.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(b.data() + 36, "data", 4) != 0 || u16(20) != 1 || u16(34) != 16) {
        throw std::runtime_error("not a 16-bit PCM WAV file: " + file.string());
    }
    WavData w;
    w.channels = u16(22);
    w.rate = static_cast<int>(u32(24));
    const std::uint32_t bytes = u32(40);
    // Both stored sizes must agree with the real length: one stereo frame has 4 data bytes, so the
    // RIFF size is 40 and the file 48 bytes long.
    if (u32(4) != 36 + bytes || b.size() != 44 + bytes) throw std::runtime_error("the WAV sizes do not match its length");
    w.samples.resize(bytes / 2);
    std::memcpy(w.samples.data(), b.data() + 44, bytes);
    return w;
}

}  // namespace enginetest
