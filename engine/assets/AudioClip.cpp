/*
 * Decodes audio bytes held in memory and hands out readers over the result. `decodeBytes` looks at
 * the first Ogg page to choose a library: Vorbis goes through `VorbisFile`, everything else it
 * accepts through libsndfile. Both libraries pull their input from a `MemoryFile` cursor by way of
 * small callbacks. The outcome is a clip holding either interleaved samples or, for long Vorbis
 * audio, the compressed bytes. `openReader` hides that difference: `SampleReader` copies from the
 * samples, while `VorbisReader` decodes from its own open file, so each reader keeps its own
 * position.
 */
#include "engine/assets/AudioClip.h"

#include <fmt/format.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

// Both decoders test this limit before they build a clip, because the `AudioClip` constructor
// throws on a higher rate where they return an error.
constexpr int kMaxSampleRate = 768000;
constexpr std::int64_t kChunkFrames = 4096;

using Bytes = std::vector<std::uint8_t>;

// A file in memory, read by both decoding libraries through their callbacks.
struct MemoryFile {
    // Borrowed, not owned: the bytes must stay in place for as long as a library can call back.
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t pos = 0;

    std::int64_t seek(std::int64_t offset, int whence) {
        // An unknown `whence` gives -1, which the next line turns into a failure.
        std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos : whence == SEEK_END ? size : -1;
        if (base < 0) return -1;
        std::int64_t to = base + offset;
        if (to < 0) return -1;
        // Seeking past the end stops at the end: with 100 bytes and `pos` 90, moving on by 20
        // gives 100. A target before the start fails and leaves `pos` as it was.
        pos = std::min(to, size);
        return pos;
    }
    std::int64_t read(void* out, std::int64_t count) {
        if (count <= 0) return 0;
        std::int64_t n = std::min(count, size - pos);
        if (n <= 0) return 0;
        std::memcpy(out, data + pos, static_cast<std::size_t>(n));
        pos += n;
        return n;
    }
};

// ---- libsndfile (WAV, Ogg Opus) ----

sf_count_t sfLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t sfSeek(sf_count_t offset, int whence, void* user) { return static_cast<MemoryFile*>(user)->seek(offset, whence); }
sf_count_t sfRead(void* out, sf_count_t count, void* user) { return static_cast<MemoryFile*>(user)->read(out, count); }
// Fills the write slot of the callback table; the file is opened for reading only.
sf_count_t sfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t sfTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

Result<std::shared_ptr<AudioClip>> decodeWithSndfile(const Bytes& bytes) {
    MemoryFile file{bytes.data(), static_cast<std::int64_t>(bytes.size())};
    SF_VIRTUAL_IO io{sfLength, sfSeek, sfRead, sfWrite, sfTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) return Error::because(fmt::format("not readable as WAV or Ogg audio: {}", sf_strerror(nullptr)));
    // Closes the handle on every return below. It is declared after `file`, so it is destroyed
    // first, while the callbacks still have their `MemoryFile`.
    struct Closer {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};

    // The mask leaves the container type and drops the sample encoding and byte order. libsndfile
    // opens many more containers than the three let through here.
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_OGG) {
        SF_FORMAT_INFO fi{};
        fi.format = major;
        const char* what = sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.name ? fi.name : "another format";
        return Error::because(fmt::format("the audio is {}, not WAV or Ogg", what));
    }
    if (info.channels < 1 || info.channels > AudioClip::kMaxChannels) {
        return Error::because(fmt::format("the audio has {} channels, at most {} are allowed", info.channels, AudioClip::kMaxChannels));
    }
    if (info.samplerate < 1 || info.samplerate > kMaxSampleRate) {
        return Error::because(fmt::format("the audio's sample rate of {} Hz is out of range", info.samplerate));
    }
    // The limit counts samples over all channels, so stereo may have 33,554,432 frames. The
    // channel check above also rules out a division by zero.
    std::int64_t maxFrames = AudioClip::kMaxSamples / info.channels;
    if (info.frames > maxFrames) {
        return Error::because(fmt::format("the clip is {} samples long, more than the {} allowed",
                                          static_cast<std::int64_t>(info.frames) * info.channels, AudioClip::kMaxSamples));
    }
    // The header's frame count may be wrong in damaged files: read until the data ends, never
    // past the limit.
    std::vector<float> samples;
    // This only saves reallocations, and the check above bounds it. The loop decides the real
    // length.
    if (info.frames > 0) samples.reserve(static_cast<std::size_t>(info.frames) * info.channels);
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * info.channels);
    std::int64_t frames = 0;
    for (;;) {
        sf_count_t n = sf_readf_float(sf, chunk.data(), kChunkFrames);
        if (n <= 0) break;
        frames += n;
        // Tested before the chunk is added, so `samples` never grows past the limit even if the
        // header promised less.
        if (frames > maxFrames) return Error::because(fmt::format("the clip is longer than the {} samples allowed", AudioClip::kMaxSamples));
        // The last chunk is usually only partly filled, so just the `n` frames read are copied.
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + n * info.channels);
    }
    // A read that returns nothing can mean the end or a failure; only the error state tells them
    // apart.
    if (sf_error(sf) != SF_ERR_NO_ERROR) return Error::because(fmt::format("the audio is damaged: {}", sf_strerror(sf)));
    if (frames == 0) return Error::because("the audio holds no samples");
    return std::make_shared<AudioClip>(info.channels, info.samplerate, std::move(samples));
}

// ---- libvorbisfile (Ogg Vorbis) ----

std::size_t ovRead(void* out, std::size_t size, std::size_t count, void* user) {
    // Follows `fread`: the result counts whole items, not bytes. With 10 bytes left, a request for
    // 3 items of 4 bytes returns 2. A zero size would otherwise divide by zero.
    if (size == 0) return 0;
    auto* f = static_cast<MemoryFile*>(user);
    return static_cast<std::size_t>(f->read(out, static_cast<std::int64_t>(size * count))) / size;
}
// libvorbisfile expects 0 or -1 as from `fseek`, whereas `sfSeek` has to return the new position.
int ovSeek(void* user, ogg_int64_t offset, int whence) { return static_cast<MemoryFile*>(user)->seek(offset, whence) < 0 ? -1 : 0; }
long ovTell(void* user) { return static_cast<long>(static_cast<MemoryFile*>(user)->pos); }

std::string vorbisProblem(long code) {
    switch (code) {
        case OV_EREAD: return "the data could not be read";
        case OV_ENOTVORBIS: return "the Ogg stream holds no Vorbis audio";
        case OV_EVERSION: return "the Vorbis version is not supported";
        case OV_EBADHEADER: return "the Vorbis headers are damaged";
        case OV_EFAULT: return "the Vorbis decoder failed";
        case OV_HOLE: return "the Ogg data has a gap";
        case OV_EBADLINK: return "the Ogg stream is broken";
        case OV_EINVAL: return "the Ogg stream cannot be read from the start";
        default: return fmt::format("Vorbis error {}", code);
    }
}

// An open Ogg Vorbis file over bytes in memory, which it keeps alive.
class VorbisFile {
public:
    // The object lives on the heap and cannot be copied because the library keeps the address of
    // `file_` for its callbacks; moving it elsewhere would leave that pointer dangling.
    static Result<std::unique_ptr<VorbisFile>> open(std::shared_ptr<const Bytes> bytes) {
        auto f = std::unique_ptr<VorbisFile>(new VorbisFile(std::move(bytes)));
        // There is no close callback: the bytes belong to `bytes_`, which frees them itself.
        ov_callbacks cb{ovRead, ovSeek, nullptr, ovTell};
        // On failure the library frees what it took; the file must then not be cleared.
        int rc = ov_open_callbacks(&f->file_, &f->vf_, nullptr, 0, cb);
        if (rc < 0) return Error::because("the audio is damaged: " + vorbisProblem(rc));
        f->open_ = true;
        return f;
    }
    ~VorbisFile() {
        // Runs before the members are destroyed, so the bytes and the cursor still exist while the
        // library cleans up.
        if (open_) ov_clear(&vf_);
    }
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;

    OggVorbis_File& vf() { return vf_; }

    // Up to `frames` interleaved frames of `channels` channels.
    Result<std::int64_t> read(float* out, std::int64_t frames, int channels) {
        std::int64_t done = 0;
        // One call to the library often yields fewer frames than asked, so this loops until the
        // request is filled. A short count therefore means the end of the audio.
        while (done < frames) {
            float** pcm = nullptr;
            int link = 0;
            long n = ov_read_float(&vf_, &pcm, static_cast<int>(std::min<std::int64_t>(frames - done, kChunkFrames)), &link);
            if (n == 0) break;
            // A gap in the data also counts as damage here. Frames already written to `out` by
            // this call are then not reported to the caller.
            if (n < 0) return Error::because("the audio is damaged: " + vorbisProblem(n));
            // `link` names the chained stream this block came from. Its channel count must be
            // checked before the copy, since `pcm` has one array for each channel of that stream.
            vorbis_info* vi = ov_info(&vf_, link);
            if (!vi || vi->channels != channels) return Error::because("the audio changes its channel count part way");
            for (long i = 0; i < n; ++i) {
                // The library delivers one array per channel; this interleaves them. In stereo,
                // frame 5 of channel 1 lands at index 11.
                for (int c = 0; c < channels; ++c) out[(done + i) * channels + c] = pcm[c][i];
            }
            done += n;
        }
        return done;
    }

private:
    explicit VorbisFile(std::shared_ptr<const Bytes> bytes)
        : bytes_(std::move(bytes)), file_{bytes_->data(), static_cast<std::int64_t>(bytes_->size())} {}

    // The order of these members matters: `file_` is initialised from the pointer and size inside
    // `bytes_`, so `bytes_` has to come first.
    std::shared_ptr<const Bytes> bytes_;
    MemoryFile file_;
    OggVorbis_File vf_{};
    bool open_ = false;
};

class VorbisReader : public AudioClip::Reader {
public:
    VorbisReader(std::unique_ptr<VorbisFile> file, int channels, std::int64_t frames)
        : file_(std::move(file)), channels_(channels), frames_(frames) {}
    Result<std::int64_t> read(float* out, std::int64_t frames) override { return file_->read(out, frames, channels_); }
    Status seek(std::int64_t frame) override {
        // Seeking to `frames_` itself is allowed, and the next read then returns 0. Values outside
        // the clip are moved to its nearest end rather than refused.
        int rc = ov_pcm_seek(&file_->vf(), std::clamp<std::int64_t>(frame, 0, frames_));
        if (rc != 0) return Error::because("the audio is damaged: " + vorbisProblem(rc));
        return {};
    }

private:
    std::unique_ptr<VorbisFile> file_;
    int channels_;
    std::int64_t frames_;
};

class SampleReader : public AudioClip::Reader {
public:
    explicit SampleReader(const AudioClip* clip) : clip_(clip) {}
    Result<std::int64_t> read(float* out, std::int64_t frames) override {
        // The inner `max` keeps the upper bound from falling below 0, which `clamp` does not
        // allow. At frame 90 of 100, a request for 32 gives 10.
        std::int64_t n = std::clamp<std::int64_t>(clip_->frameCount() - pos_, 0, std::max<std::int64_t>(frames, 0));
        const int ch = clip_->channels();
        std::copy_n(clip_->samples().data() + pos_ * ch, n * ch, out);
        pos_ += n;
        return n;
    }
    Status seek(std::int64_t frame) override {
        pos_ = std::clamp<std::int64_t>(frame, 0, clip_->frameCount());
        return {};
    }

private:
    const AudioClip* clip_;
    std::int64_t pos_ = 0;
};

// The codec of an Ogg file: the start of the first packet of its first page.
std::string_view oggCodec(const Bytes& bytes) {
    // An empty result means "not Ogg" and differs from "unknown", which is an Ogg file with a
    // codec that is refused.
    if (bytes.size() < 27 || std::memcmp(bytes.data(), "OggS", 4) != 0) return {};
    // Byte 26 of an Ogg page header counts the entries of the segment table, one byte each, that
    // follows the 27 fixed bytes. With one segment, the packet starts at byte 28.
    std::size_t segments = bytes[26];
    std::size_t body = 27 + segments;
    // Eight is the length of the longer signature compared below, so neither comparison reads past
    // the end.
    if (bytes.size() < body + 8) return "unknown";
    const char* p = reinterpret_cast<const char*>(bytes.data() + body);
    if (std::memcmp(p, "\x01vorbis", 7) == 0) return "vorbis";
    if (std::memcmp(p, "OpusHead", 8) == 0) return "opus";
    return "unknown";
}

}  // namespace

AudioClip::AudioClip(int channels, int sampleRate, std::vector<float> samples)
    : channels_(channels), sampleRate_(sampleRate), samples_(std::move(samples)) {
    if (channels < 1 || channels > kMaxChannels) throw std::invalid_argument(fmt::format("{} channels are not possible", channels));
    if (sampleRate < 1 || sampleRate > kMaxSampleRate) {
        throw std::invalid_argument(fmt::format("a sample rate of {} Hz is not possible", sampleRate));
    }
    // The channel check has to come first, since zero channels would make this a division by zero.
    // An empty vector passes and gives a clip of 0 frames.
    if (samples_.size() % static_cast<std::size_t>(channels) != 0) {
        throw std::invalid_argument(fmt::format("{} samples do not make whole frames of {} channels", samples_.size(), channels));
    }
    frames_ = static_cast<std::int64_t>(samples_.size()) / channels;
}

std::uint64_t AudioClip::nextSerial() {
    // Atomic, so clips made on different threads still get different numbers. Counting starts at
    // 1.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

Result<std::unique_ptr<AudioClip::Reader>> AudioClip::openReader() const {
    // A default-constructed clip also takes this branch, and its reader reports the end at once.
    if (!encoded_) {
        return std::unique_ptr<Reader>(std::make_unique<SampleReader>(this));
    }
    // Shares the compressed bytes instead of copying them, but parses the headers anew, so opening
    // can fail even for a clip that decoded.
    auto file = VorbisFile::open(encoded_);
    if (!file) return file.error();
    return std::unique_ptr<Reader>(std::make_unique<VorbisReader>(std::move(*file), channels_, frames_));
}

Result<std::shared_ptr<AudioClip>> AudioClip::decodeBytes(std::shared_ptr<const Bytes> bytes) {
    if (bytes->empty()) return Error::because("the audio is empty");
    std::string_view codec = oggCodec(*bytes);
    if (codec == "unknown") return Error::because("the Ogg file holds neither Vorbis nor Opus audio");
    // Opus and files that are not Ogg both end up here and are decoded in full whatever their
    // length; only Vorbis can be streamed.
    if (codec != "vorbis") return decodeWithSndfile(*bytes);

    // The pointer is copied, not moved, because a streamed clip takes `bytes` over further down.
    auto opened = VorbisFile::open(bytes);
    if (!opened) return opened.error();
    VorbisFile& file = **opened;
    OggVorbis_File& vf = file.vf();
    vorbis_info* vi = ov_info(&vf, -1);
    if (!vi) return Error::because("the audio is damaged: the Vorbis headers are missing");
    const int channels = vi->channels;
    const long rate = vi->rate;
    if (channels < 1 || channels > kMaxChannels) {
        return Error::because(fmt::format("the audio has {} channels, at most {} are allowed", channels, kMaxChannels));
    }
    if (rate < 1 || rate > kMaxSampleRate) return Error::because(fmt::format("the audio's sample rate of {} Hz is out of range", rate));
    // A chained file holds several streams in a row. The clip stores a single channel count and
    // rate, so each stream has to match the first.
    for (long link = 0, links = ov_streams(&vf); link < links; ++link) {
        vorbis_info* li = ov_info(&vf, static_cast<int>(link));
        if (!li || li->channels != channels || li->rate != rate) {
            return Error::because("the Ogg file chains streams of different channel counts or rates");
        }
    }
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total < 0) return Error::because("the audio is damaged: " + vorbisProblem(static_cast<long>(total)));
    if (total == 0) return Error::because("the audio holds no samples");

    // Exactly `kStreamSeconds` is still decoded at once: at 48000 Hz, 480,000 frames are decoded
    // and 480,001 are streamed.
    if (static_cast<double>(total) / rate > kStreamSeconds) {
        if (total > kMaxStreamFrames) {
            return Error::because(fmt::format("the clip is {} frames long, more than the {} allowed", total, kMaxStreamFrames));
        }
        // Kept compressed. The first chunk is decoded now, so a file that is damaged from the
        // start is refused here rather than when it plays.
        std::vector<float> probe(static_cast<std::size_t>(kChunkFrames) * channels);
        auto first = file.read(probe.data(), kChunkFrames, channels);
        if (!first) return first.error();
        if (*first == 0) return Error::because("the audio holds no samples");
        // Filled field by field because the other constructor would take its frame count from
        // samples, and a streamed clip has none. Setting `encoded_` is what makes it streamed.
        auto clip = std::make_shared<AudioClip>();
        clip->channels_ = channels;
        clip->sampleRate_ = static_cast<int>(rate);
        clip->frames_ = total;
        clip->encoded_ = std::move(bytes);
        return clip;
    }

    // Ten seconds can still be too much: 16 channels at 768,000 Hz make 122,880,000 samples, over
    // the limit of 67,108,864.
    std::int64_t maxFrames = kMaxSamples / channels;
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(total) * channels);
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * channels);
    std::int64_t frames = 0;
    for (;;) {
        auto n = file.read(chunk.data(), kChunkFrames, channels);
        if (!n) return n.error();
        if (*n == 0) break;
        frames += *n;
        if (frames > maxFrames) return Error::because(fmt::format("the clip is longer than the {} samples allowed", kMaxSamples));
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + *n * channels);
    }
    if (frames == 0) return Error::because("the audio holds no samples");
    return std::make_shared<AudioClip>(channels, static_cast<int>(rate), std::move(samples));
}

Result<std::shared_ptr<AudioClip>> AudioClip::decode(std::vector<std::uint8_t>&& bytes, std::string name) {
    // Moving the bytes into shared ownership here lets a streamed clip and its readers hold the
    // same buffer.
    auto clip = decodeBytes(std::make_shared<const Bytes>(std::move(bytes)));
    if (!clip) return Error::because(clip.error().text());
    (*clip)->name(std::move(name));
    return clip;
}

Result<std::shared_ptr<AudioClip>> AudioClip::decode(std::span<const std::uint8_t> bytes, std::string name) {
    // The copy is needed because the span owns nothing and a streamed clip keeps its bytes. The
    // temporary vector selects the overload above.
    return decode(Bytes(bytes.begin(), bytes.end()), std::move(name));
}

}  // namespace engine
