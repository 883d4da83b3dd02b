/*
 * Turns the bytes of a WAV or Ogg file into an AudioClip and opens readers over finished clips.
 * Decoding picks a library by the opening bytes, checks channels and rate, then pulls interleaved
 * float frames in chunks into one buffer. A Vorbis file longer than kStreamSeconds stays
 * compressed instead, and its readers each open a decoder of their own over the shared bytes. Bad
 * input comes back as an error Result, while the public constructor throws on impossible
 * arguments. Calls share two pieces of state: the mutex-guarded list of refused Vorbis files and
 * the atomic serial counter.
 */
#include "engine/assets/AudioClip.h"

#include <fmt/format.h>
#include <ogg/ogg.h>
#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/core/Crypto.h"

// The leak checker of a sanitizer build (see refusedBefore below).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Clang answers through __has_feature, GCC through this macro. Where both hold, the second
// definition is identical to the first, which the preprocessor accepts.
#define OSTREL_LEAK_CHECKER 1
#endif
#ifdef OSTREL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace engine {

namespace {

constexpr int kMaxSampleRate = 768000;
// The most frames pulled from a decoder in one step. The scratch buffer in readWhole is this times
// the channel count: 8192 floats for stereo.
constexpr std::int64_t kChunkFrames = 4096;

using Bytes = std::vector<std::uint8_t>;

// A file in memory, read by both decoding libraries through their callbacks.
struct MemoryFile {
    // Borrowed, not owned: whoever makes a MemoryFile keeps the bytes alive for as long as a
    // decoder may call back.
    const std::uint8_t* data;
    std::int64_t size;
    // Stays within 0 to size: seek() clamps or refuses, and read() advances by no more than what
    // is left.
    std::int64_t pos = 0;

    // Returns the new position, or -1 with the position unchanged for an unknown whence or a
    // target before the start. A target past the end lands on the end: with size 100, SEEK_END and
    // -10 gives 90, SEEK_SET and 150 gives 100.
    std::int64_t seek(std::int64_t offset, int whence) {
        std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos : whence == SEEK_END ? size : -1;
        if (base < 0) return -1;
        std::int64_t to = base + offset;
        if (to < 0) return -1;
        pos = std::min(to, size);
        return pos;
    }
    // Gives a short count near the end and 0 at it. With 10 bytes left, a request for 4096 copies
    // 10 and the next one returns 0.
    std::int64_t read(void* out, std::int64_t count) {
        if (count <= 0) return 0;
        std::int64_t n = std::min(count, size - pos);
        if (n <= 0) return 0;
        std::memcpy(out, data + pos, static_cast<std::size_t>(n));
        pos += n;
        return n;
    }
};

// Reads a whole clip through `next` (up to the frames asked for into the buffer given: how
// many, 0 at the end, or an error), never past kMaxSamples. `expected` (the frame count the
// file claims, or 0) only reserves room: a damaged file's claim is read until its data ends.
template <class Next>
Result<std::shared_ptr<AudioClip>> readWhole(int channels, int rate, std::int64_t expected, Next&& next) {
    // kMaxSamples counts single values over all channels, so the limit in frames is its quotient.
    // The division needs channels to be at least 1, which is why callers run checkFormat() first.
    const std::int64_t maxFrames = AudioClip::kMaxSamples / channels;
    if (expected > maxFrames) {
        return Error::because(fmt::format("the clip is {} samples long, more than the {} allowed", expected * channels, AudioClip::kMaxSamples));
    }
    std::vector<float> samples;
    // Reached only once the claim has passed the limit above, so a header cannot ask for more room
    // than the largest clip allowed.
    if (expected > 0) samples.reserve(static_cast<std::size_t>(expected) * static_cast<std::size_t>(channels));
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels));
    std::int64_t frames = 0;
    for (;;) {
        Result<std::int64_t> n = next(chunk.data(), kChunkFrames);
        if (!n) return n.error();
        if (*n <= 0) break;
        frames += *n;
        // Counts what was really decoded, because the claimed length may be 0 or too small. It is
        // tested before the insert, so the buffer never grows past the limit.
        if (frames > maxFrames) return Error::because(fmt::format("the clip is longer than the {} samples allowed", AudioClip::kMaxSamples));
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + *n * channels);
    }
    if (frames == 0) return Error::because("the audio holds no samples");
    return std::make_shared<AudioClip>(channels, rate, std::move(samples));
}

// Must pass before readWhole() divides by the channel count and before a length in seconds is
// worked out by dividing by the rate.
Status checkFormat(long channels, long rate) {
    if (channels < 1 || channels > AudioClip::kMaxChannels) {
        return Error::because(fmt::format("the audio has {} channels, at most {} are allowed", channels, AudioClip::kMaxChannels));
    }
    if (rate < 1 || rate > kMaxSampleRate) return Error::because(fmt::format("the audio's sample rate of {} Hz is out of range", rate));
    return {};
}

// ---- libsndfile (WAV) ----

sf_count_t sfLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t sfSeek(sf_count_t offset, int whence, void* user) { return static_cast<MemoryFile*>(user)->seek(offset, whence); }
sf_count_t sfRead(void* out, sf_count_t count, void* user) { return static_cast<MemoryFile*>(user)->read(out, count); }
// The library's callback table has a slot for writing; the file is opened with SFM_READ, so this
// reports nothing written.
sf_count_t sfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t sfTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

Result<std::shared_ptr<AudioClip>> decodeWithSndfile(const Bytes& bytes) {
    MemoryFile file{bytes.data(), static_cast<std::int64_t>(bytes.size())};
    // Filled by position, so the order has to stay length, seek, read, write, tell.
    SF_VIRTUAL_IO io{sfLength, sfSeek, sfRead, sfWrite, sfTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    // There is no handle to ask after a failed open; a null one makes libsndfile report the error
    // of that open.
    if (!sf) return Error::because(fmt::format("not readable as WAV audio: {}", sf_strerror(nullptr)));
    // Declared after the MemoryFile and so destroyed before it: the library is closed on each
    // return path while its callbacks still have a file to work on.
    struct Closer {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};

    // The mask leaves only the container type, dropping the sample encoding and byte order. WAVEX
    // is WAV with the extensible header, so both are accepted.
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        SF_FORMAT_INFO fi{};
        fi.format = major;
        const char* what = sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.name ? fi.name : "another format";
        return Error::because(fmt::format("the audio is {}, not WAV or Ogg", what));
    }
    if (auto format = checkFormat(info.channels, info.samplerate); !format) return format.error();
    return readWhole(info.channels, info.samplerate, info.frames, [&](float* out, std::int64_t frames) -> Result<std::int64_t> {
        const sf_count_t n = sf_readf_float(sf, out, frames);
        // A count of 0 can mean the end or damage; only the handle's error state tells them apart.
        // Without this check a file that breaks part way would pass as a shorter clip.
        if (n <= 0 && sf_error(sf) != SF_ERR_NO_ERROR) return Error::because(fmt::format("the audio is damaged: {}", sf_strerror(sf)));
        return n;
    });
}

// ---- libvorbisfile (Ogg Vorbis) ----

std::size_t ovRead(void* out, std::size_t size, std::size_t count, void* user) {
    // Follows fread: the result counts whole items, not bytes. With 10 bytes left, a request for 5
    // items of 4 returns 2. The guard keeps a size of 0 from reaching the division.
    if (size == 0) return 0;
    auto* f = static_cast<MemoryFile*>(user);
    return static_cast<std::size_t>(f->read(out, static_cast<std::int64_t>(size * count))) / size;
}
// Follows fseek, 0 or -1, so the position that MemoryFile::seek() returns must not be passed
// through.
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

// The Ogg Vorbis files libvorbisfile refused in this run, by MD5, with the reason. When the
// library refuses a file it keeps some of what it allocated for it (its list of stream serial
// numbers for a damaged header, the headers of earlier streams for a damaged chain), so a
// damaged clip is opened once: a later decode of the same bytes gets the same error without
// the library, and a run loses at most that little once per distinct damaged file. (The leak
// checker of a sanitizer build is told about exactly those allocations, made inside the
// library's first open of a clip, so that it keeps reporting every other.)
class RefusedVorbis {
public:
    // Returns a copy of the reason, so the caller needs no lock once this has returned.
    static std::optional<std::string> find(const std::string& md5) {
        std::lock_guard lock(mutex());
        auto it = refused().find(md5);
        if (it == refused().end()) return std::nullopt;
        return it->second;
    }
    // emplace keeps an existing entry, so when two threads refuse the same bytes at once the first
    // reason stays.
    static void add(const std::string& md5, const std::string& why) {
        std::lock_guard lock(mutex());
        refused().emplace(md5, why);
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // Call only with mutex() held. Both are function-local statics, built on first use and safely
    // so from several threads.
    static std::map<std::string, std::string>& refused() {
        static std::map<std::string, std::string> r;
        return r;
    }
};

// An open Ogg Vorbis file over bytes in memory, which it keeps alive.
class VorbisFile {
public:
    // `first`: the first open of these bytes (which may fail); a reader reopens bytes that
    // opened before.
    static Result<std::unique_ptr<VorbisFile>> open(std::shared_ptr<const Bytes> bytes, bool first) {
        // Built on the heap because the library keeps the address of file_ and calls back through
        // it; the object must not move afterwards, and copying is deleted for the same reason.
        // make_unique cannot reach the private constructor.
        auto f = std::unique_ptr<VorbisFile>(new VorbisFile(std::move(bytes)));
        // The order is read, seek, close, tell. Close is null because the bytes belong to bytes_,
        // so ov_clear() has nothing to close.
        ov_callbacks cb{ovRead, ovSeek, nullptr, ovTell};
        int rc = 0;
        {
#ifdef OSTREL_LEAK_CHECKER
            // Lives only to the end of this block, so leak reporting is switched off for the open
            // call alone, and only when `first` is set.
            std::optional<__lsan::ScopedDisabler> known;
            if (first) known.emplace();
#else
            (void)first;
#endif
            rc = ov_open_callbacks(&f->file_, &f->vf_, nullptr, 0, cb);
        }
        // A refused file must not be cleared: the library has taken down what it keeps track of.
        if (rc < 0) return Error::because("the audio is damaged: " + vorbisProblem(rc));
        // Set only after a successful open; the destructor relies on it to leave a refused file
        // uncleared.
        f->open_ = true;
        return f;
    }
    ~VorbisFile() {
        if (open_) ov_clear(&vf_);
    }
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;

    OggVorbis_File& vf() { return vf_; }

    // Up to `frames` interleaved frames of `channels` channels.
    Result<std::int64_t> read(float* out, std::int64_t frames, int channels) {
        // The library may hand back fewer frames than asked, so this loops until the request is
        // filled or the data ends. If it yields 1024 at a time, a request for 4096 takes four
        // rounds. A result of 0 therefore means the end, and a gap in the data counts as damage.
        std::int64_t done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int link = 0;
            long n = ov_read_float(&vf_, &pcm, static_cast<int>(std::min<std::int64_t>(frames - done, kChunkFrames)), &link);
            if (n == 0) break;
            if (n < 0) return Error::because("the audio is damaged: " + vorbisProblem(n));
            vorbis_info* vi = ov_info(&vf_, link);
            // A chained file may switch streams between two calls. The check has to precede the
            // copy, since pcm holds one array for each channel of the current stream and out is
            // laid out for `channels`.
            if (!vi || vi->channels != channels) return Error::because("the audio changes its channel count part way");
            for (long i = 0; i < n; ++i) {
                // The library gives one array per channel and clips are interleaved: in stereo,
                // frame 2 of channel 1 goes to out[5].
                for (int c = 0; c < channels; ++c) out[(done + i) * channels + c] = pcm[c][i];
            }
            done += n;
        }
        return done;
    }

private:
    explicit VorbisFile(std::shared_ptr<const Bytes> bytes)
        : bytes_(std::move(bytes)), file_{bytes_->data(), static_cast<std::int64_t>(bytes_->size())} {}

    // Must stay declared before file_, which is initialised from it; members are built in
    // declaration order.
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
        // Seeking to frames_ itself is allowed and leaves the reader at the end, where the next
        // read gives 0.
        int rc = ov_pcm_seek(&file_->vf(), std::clamp<std::int64_t>(frame, 0, frames_));
        if (rc != 0) return Error::because("the audio is damaged: " + vorbisProblem(rc));
        return {};
    }

private:
    std::unique_ptr<VorbisFile> file_;
    int channels_;
    std::int64_t frames_;
};

// Holds a plain pointer to the clip, so the clip must outlive the reader.
class SampleReader : public AudioClip::Reader {
public:
    explicit SampleReader(const AudioClip* clip) : clip_(clip) {}
    Result<std::int64_t> read(float* out, std::int64_t frames) override {
        // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
        // With 10000 frames and the position at 8192, a request for 4096 gives 1808.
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

// ---- libopusfile (Ogg Opus) ----

std::string opusProblem(int code) {
    switch (code) {
        case OP_EREAD: return "the data could not be read";
        case OP_EFAULT: return "the Opus decoder failed";
        case OP_EIMPL: return "the Opus stream uses a feature that is not supported";
        case OP_EINVAL: return "the Ogg stream cannot be read";
        case OP_ENOTFORMAT: return "the Ogg stream holds no Opus audio";
        case OP_EBADHEADER: return "the Opus headers are damaged";
        case OP_EVERSION: return "the Opus version is not supported";
        case OP_ENOTAUDIO: return "the Opus stream holds no audio";
        case OP_EBADPACKET: return "an Opus packet is damaged";
        case OP_EBADLINK: return "the Ogg stream is broken";
        case OP_ENOSEEK: return "the Ogg stream cannot be searched";
        case OP_EBADTIMESTAMP: return "the Ogg stream's time stamps are damaged";
        case OP_HOLE: return "the Ogg data has a gap";
        default: return fmt::format("Opus error {}", code);
    }
}

Result<std::shared_ptr<AudioClip>> decodeWithOpusfile(const Bytes& bytes) {
    constexpr int kOpusRate = 48000;  // what Opus always decodes to
    int error = 0;
    // The library reads from this memory without copying it. That holds here because decoding
    // finishes before the function returns.
    OggOpusFile* of = op_open_memory(bytes.data(), bytes.size(), &error);
    if (!of) return Error::because("the audio is damaged: " + opusProblem(error));
    struct Closer {
        OggOpusFile* of;
        ~Closer() { op_free(of); }
    } closer{of};
    const int channels = op_channel_count(of, -1);
    if (auto format = checkFormat(channels, kOpusRate); !format) return format.error();
    // A clip has one channel count for its whole length, so a chain that mixes them is refused
    // before anything is decoded.
    for (int link = 0, links = op_link_count(of); link < links; ++link) {
        if (op_channel_count(of, link) != channels) return Error::because("the Ogg file chains streams of different channel counts");
    }
    const ogg_int64_t total = op_pcm_total(of, -1);
    if (total < 0) return Error::because("the audio is damaged: " + opusProblem(static_cast<int>(total)));
    return readWhole(channels, kOpusRate, total, [&](float* out, std::int64_t frames) -> Result<std::int64_t> {
        int link = 0;
        // The capacity is given in floats over all channels, but the result counts frames per
        // channel, which is the unit readWhole() expects.
        const int n = op_read_float(of, out, static_cast<int>(frames * channels), &link);
        if (n < 0) return Error::because("the audio is damaged: " + opusProblem(n));
        if (n > 0 && op_channel_count(of, link) != channels) return Error::because("the audio changes its channel count part way");
        return n;
    });
}

// What a file holds, by its own bytes. An Ogg file's codec is that of the first of its opening
// streams (the pages marked as beginnings) whose first packet names Vorbis or Opus, found as
// the decoders find them: pages whose checksum fails are skipped, so a damaged page that
// claims one codec never sends the rest of the file to the other's decoder.
enum class Codec { Wav, Vorbis, Opus, OtherOgg, Other };

// The length is tested before comparing, so short input gives false: "WAVE" at offset 8 needs at
// least 12 bytes.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t i, std::string_view text) {
    return bytes.size() >= i + text.size() && std::memcmp(bytes.data() + i, text.data(), text.size()) == 0;
}

// The name of another common audio format, for the error; empty when the bytes are none.
std::string_view otherFormat(const Bytes& bytes) {
    if (startsWith(bytes, 0, "FORM") && (startsWith(bytes, 8, "AIFF") || startsWith(bytes, 8, "AIFC"))) return "AIFF";
    if (startsWith(bytes, 0, "RF64")) return "RF64";
    if (startsWith(bytes, 0, "fLaC")) return "FLAC";
    // Without an ID3 tag, an MPEG frame is known by its sync of eleven set bits: 0xff, then the
    // top three bits of the next byte. For 0xff 0xfb, 0xfb & 0xe0 is 0xe0, a match.
    if (startsWith(bytes, 0, "ID3") || (bytes.size() >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0)) return "MPEG";
    if (startsWith(bytes, 0, "caff")) return "CAF";
    if (startsWith(bytes, 0, ".snd")) return "AU";
    return {};
}

Codec oggCodec(const Bytes& bytes) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    Codec codec = Codec::OtherOgg;
    std::size_t fed = 0;
    bool opening = true;  // still in the group of pages that begin streams
    while (opening) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0) {  // more bytes wanted
            // All bytes are used up and no further page came out, so the codec stays what was
            // found so far.
            if (fed == bytes.size()) break;
            const std::size_t n = std::min<std::size_t>(bytes.size() - fed, 4096);
            char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
            if (!buffer) break;
            std::memcpy(buffer, bytes.data() + fed, n);
            ogg_sync_wrote(&sync, static_cast<long>(n));
            fed += n;
            continue;
        }
        if (got < 0) continue;  // bytes skipped to the next page
        // Ogg puts the beginning pages of all streams ahead of any other page, so the first page
        // without the mark ends the search.
        if (!ogg_page_bos(&page)) break;
        const std::span<const std::uint8_t> body(page.body, static_cast<std::size_t>(page.body_len));
        if (startsWith(body, 0, "\x01vorbis")) codec = Codec::Vorbis;
        else if (startsWith(body, 0, "OpusHead")) codec = Codec::Opus;
        // A beginning page of some other codec, such as a video stream, leaves OtherOgg in place
        // and the loop looks at the next one.
        opening = codec == Codec::OtherOgg;
    }
    ogg_sync_clear(&sync);
    return codec;
}

Codec codecOf(const Bytes& bytes) {
    // Bytes 4 to 7 hold a size and are not compared. RIFX is the big-endian form of RIFF.
    if ((startsWith(bytes, 0, "RIFF") || startsWith(bytes, 0, "RIFX")) && startsWith(bytes, 8, "WAVE")) return Codec::Wav;
    if (!startsWith(bytes, 0, "OggS")) return Codec::Other;
    return oggCodec(bytes);
}

}  // namespace

// The checks read samples_, since the parameter has been moved from. The channel check comes first
// so that the remainder below never divides by 0. Five samples in two channels are refused; six
// make three frames.
AudioClip::AudioClip(int channels, int sampleRate, std::vector<float> samples)
    : channels_(channels), sampleRate_(sampleRate), samples_(std::move(samples)) {
    if (channels < 1 || channels > kMaxChannels) throw std::invalid_argument(fmt::format("{} channels are not possible", channels));
    if (sampleRate < 1 || sampleRate > kMaxSampleRate) {
        throw std::invalid_argument(fmt::format("a sample rate of {} Hz is not possible", sampleRate));
    }
    if (samples_.size() % static_cast<std::size_t>(channels) != 0) {
        throw std::invalid_argument(fmt::format("{} samples do not make whole frames of {} channels", samples_.size(), channels));
    }
    frames_ = static_cast<std::int64_t>(samples_.size()) / channels;
}

// Numbers start at 1 and the atomic increment gives concurrent callers different ones.
std::uint64_t AudioClip::nextSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// encoded_ decides the form: unset means the samples are in memory, set means compressed Vorbis. A
// Vorbis reader shares the bytes and copies the counts, so unlike a SampleReader it does not
// depend on the clip staying alive.
Result<std::unique_ptr<AudioClip::Reader>> AudioClip::openReader() const {
    if (!encoded_) {
        return std::unique_ptr<Reader>(std::make_unique<SampleReader>(this));
    }
    auto file = VorbisFile::open(encoded_, false);
    if (!file) return file.error();
    return std::unique_ptr<Reader>(std::make_unique<VorbisReader>(std::move(*file), channels_, frames_));
}

Result<std::shared_ptr<AudioClip>> AudioClip::decodeBytes(std::shared_ptr<const Bytes> bytes) {
    if (bytes->empty()) return Error::because("the audio is empty");
    switch (codecOf(*bytes)) {
        case Codec::Wav: return decodeWithSndfile(*bytes);
        case Codec::Opus: return decodeWithOpusfile(*bytes);
        case Codec::OtherOgg: return Error::because("the Ogg file holds neither Vorbis nor Opus audio");
        case Codec::Other: {
            const std::string_view other = otherFormat(*bytes);
            if (!other.empty()) return Error::because(fmt::format("the audio is {}, not WAV or Ogg", other));
            return Error::because("not readable as WAV or Ogg audio");
        }
        // Vorbis alone carries on below the switch, because it needs the refusal list and may stay
        // compressed.
        case Codec::Vorbis: break;
    }
    const std::string md5 = Crypto::md5Hex(std::span<const std::uint8_t>(*bytes));
    if (auto why = RefusedVorbis::find(md5)) return Error::because(*why);
    auto opened = VorbisFile::open(bytes, true);
    if (!opened) {
        // Only a failed open is remembered. Errors found later leave an open file, which its
        // destructor clears in the normal way.
        RefusedVorbis::add(md5, opened.error().why);
        return opened.error();
    }
    VorbisFile& file = **opened;
    OggVorbis_File& vf = file.vf();
    vorbis_info* vi = ov_info(&vf, -1);
    if (!vi) return Error::because("the audio is damaged: the Vorbis headers are missing");
    const int channels = vi->channels;
    const long rate = vi->rate;
    if (auto format = checkFormat(channels, rate); !format) return format.error();
    // Rate is compared as well as channels: the clip stores a single rate, and a stream with
    // another would play at the wrong speed.
    for (long link = 0, links = ov_streams(&vf); link < links; ++link) {
        vorbis_info* li = ov_info(&vf, static_cast<int>(link));
        if (!li || li->channels != channels || li->rate != rate) {
            return Error::because("the Ogg file chains streams of different channel counts or rates");
        }
    }
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total < 0) return Error::because("the audio is damaged: " + vorbisProblem(static_cast<long>(total)));
    if (total == 0) return Error::because("the audio holds no samples");

    // Divides as double so that a fraction of a second counts: 1323001 frames at 44100 Hz is just
    // over 30 seconds, where whole-number division would give 30. A clip of exactly kStreamSeconds
    // is still decoded whole.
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
        // Fills the fields directly instead of using the checking constructor; checkFormat() above
        // has already covered channels and rate. samples_ stays empty.
        auto clip = std::make_shared<AudioClip>();
        clip->channels_ = channels;
        clip->sampleRate_ = static_cast<int>(rate);
        clip->frames_ = total;
        // The open VorbisFile holds its own share of the bytes, so giving this one to the clip
        // does not pull them from under the decoder.
        clip->encoded_ = std::move(bytes);
        return clip;
    }

    return readWhole(channels, static_cast<int>(rate), total,
                     [&](float* out, std::int64_t frames) { return file.read(out, frames, channels); });
}

// Takes over the caller's buffer without copying it, so a long Vorbis clip can go on holding the
// same bytes.
Result<std::shared_ptr<AudioClip>> AudioClip::decode(std::vector<std::uint8_t>&& bytes, std::string name) {
    auto clip = decodeBytes(std::make_shared<const Bytes>(std::move(bytes)));
    if (!clip) return Error::because(clip.error().text());
    (*clip)->name(std::move(name));
    return clip;
}

Result<std::shared_ptr<AudioClip>> AudioClip::decode(std::span<const std::uint8_t> bytes, std::string name) {
    // Copies, since a span does not own its bytes and the clip may need them later. The temporary
    // vector selects the overload above.
    return decode(Bytes(bytes.begin(), bytes.end()), std::move(name));
}

}  // namespace engine
