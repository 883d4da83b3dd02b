/*
 * Turns float samples into 16-bit PCM behind a 44-byte header in a staged temp file, which takes
 * the target's name only at the end. The order is create(), which stages the file and writes a
 * header with data size 0 to reserve its place, then write() as often as needed, then finish(),
 * which writes the header again with the real size and commits. They share dataBytes_, the running
 * size. An exception from the staged file goes through fail(), after which later calls return an
 * error.
 */
#include "engine/audio/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/AtomicFile.h"

namespace engine {

namespace {

// WAV numbers are little-endian. Shifting the bytes out gives the same file on a machine of either
// byte order: 0x1234 is stored as 34 12.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// The 44-byte header of a PCM WAV file holding `dataBytes` bytes of samples.
std::vector<std::uint8_t> header(int channels, int rate, std::uint32_t dataBytes) {
    std::vector<std::uint8_t> h(44);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts what follows its own 8 bytes: 44 - 8 = 36 header bytes plus the
    // samples. kMaxDataBytes leaves room for those 36, so the sum cannot wrap.
    put32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], static_cast<std::uint16_t>(channels));
    put32(&h[24], static_cast<std::uint32_t>(rate));
    // Bytes per second, and below it bytes per frame: 48000 Hz stereo gives 192000 and 4.
    put32(&h[28], static_cast<std::uint32_t>(rate * channels * 2));
    put16(&h[32], static_cast<std::uint16_t>(channels * 2));
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    return h;
}

}  // namespace

Result<std::unique_ptr<WavWriter>> WavWriter::create(const std::filesystem::path& target, int channels, int sampleRate) {
    const std::string where = target.string();
    auto name = target.filename();
    if (name.empty() || name == "." || name == "..") return Error(where, "not a file name");
    FileSystem& fs = FileSystem::current();
    auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::unique_ptr<AtomicFile::StagedWrite> staged;
    try {
        if (fs.isFolder(target)) return Error(where, "is a folder");
        // StagedWrite would create a missing folder, so a mistyped path has to be turned down
        // before it is constructed.
        if (!fs.isFolder(folder)) return Error(where, "the folder " + folder.string() + " does not exist");
        staged = std::make_unique<AtomicFile::StagedWrite>(target);
    } catch (const std::exception& e) {
        return Error(where, std::string("cannot create a file beside it: ") + e.what());
    }
    auto w = std::unique_ptr<WavWriter>(new WavWriter(target, std::move(staged), channels, sampleRate));
    auto h = header(channels, sampleRate, 0);
    try {
        w->staged_->append(std::string_view(reinterpret_cast<const char*>(h.data()), h.size()));
    } catch (const std::exception& e) {
        return w->fail(std::string("cannot write: ") + e.what()).error();
    }
    return w;
}

WavWriter::WavWriter(std::filesystem::path target, std::unique_ptr<AtomicFile::StagedWrite> staged, int channels,
                     int sampleRate)
    : target_(std::move(target)), staged_(std::move(staged)), channels_(channels), sampleRate_(sampleRate) {}

WavWriter::~WavWriter() = default;  // an unfinished staged file goes with its StagedWrite

// Releasing staged_ runs the StagedWrite destructor, which closes and removes the temp file; the
// target is not touched.
Status WavWriter::fail(const std::string& why) {
    failed_ = true;
    staged_.reset();
    return Error(target_.string(), why);
}

Status WavWriter::write(std::span<const float> samples) {
    if (failed_) return Error(target_.string(), "the file could not be written");
    if (full_ || samples.empty() || !staged_) return {};
    std::uint64_t bytes = samples.size() * 2;
    bool overflow = dataBytes_ + bytes > kMaxDataBytes;
    // Keeps only whole frames, so the channels stay aligned at the cut: with 10 bytes left in
    // stereo, 10 / 4 * 4 = 8 bytes are written.
    if (overflow) bytes = (kMaxDataBytes - dataBytes_) / (2u * channels_) * (2u * channels_);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        float s = samples[i];
        // NaN and infinity become silence, since lround has no defined result for them. The scale
        // is symmetric: 1 gives 32767, -1 gives -32767 and 0.5 gives 16384.
        long v = std::isfinite(s) ? std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f) : 0;
        put16(&out[i * 2], static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    try {
        if (!out.empty()) staged_->append(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    } catch (const std::exception& e) {
        return fail(std::string("cannot write: ") + e.what());
    }
    dataBytes_ += bytes;
    if (overflow) {
        // From here write() returns success without writing, and finish() still commits the part
        // that fitted.
        full_ = true;
        return Error(target_.string(), "the WAV format holds at most 4 GB: later sound is not written");
    }
    return {};
}

Status WavWriter::finish() {
    if (failed_) return Error(target_.string(), "the file could not be written");
    if (!staged_) return {};
    // The cast loses nothing because write() keeps dataBytes_ within kMaxDataBytes. Writing at
    // offset 0 replaces the placeholder header and leaves the samples after it alone.
    auto h = header(channels_, sampleRate_, static_cast<std::uint32_t>(dataBytes_));
    try {
        staged_->writeAt(0, std::string_view(reinterpret_cast<const char*>(h.data()), h.size()));
        staged_->commit();
    } catch (const std::exception& e) {
        return fail(std::string("cannot finish the file: ") + e.what());
    }
    staged_.reset();
    return {};
}

}  // namespace engine
