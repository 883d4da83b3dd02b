/*
 * Turns float samples into 16-bit little-endian PCM on disk, one write() at a time. create() opens
 * the temp file and puts down a header with a data size of zero; write() appends behind it and
 * counts the bytes in dataBytes_; finish() goes back to the start and writes the header again with
 * the real count. An I/O error in write() or finish() goes through fail(), which removes the temp
 * file and sets failed_, so later calls report an error too.
 */
#include "engine/audio/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/core/AtomicFile.h"

namespace engine {

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

// WAV fields are little-endian; shifting the bytes out gives that order on any host. 0x1234 is
// stored as 34 12.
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
    // The RIFF size counts what follows its own field: the 44 header bytes less the first 8, plus
    // the samples. kMaxDataBytes leaves room for these 36, so the sum fits in 32 bits.
    put32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], static_cast<std::uint16_t>(channels));
    put32(&h[24], static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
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
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) return Error(where, "is a folder");
    auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    if (!std::filesystem::is_directory(folder, ec)) return Error(where, "the folder " + folder.string() + " does not exist");
    // In the target's own folder, because rename() cannot cross file systems.
    std::string pattern = (folder / AtomicFile::tempPrefix(target)).string() + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return Error(where, "cannot create a file beside it: " + reason(errno));
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int e = errno;
        ::close(fd);
        ::unlink(buffer.data());
        return Error(where, reason(e));
    }
    // From here the writer owns the stream and the temp name, so its destructor or fail() cleans
    // up.
    auto w = std::unique_ptr<WavWriter>(new WavWriter(target, buffer.data(), file, channels, sampleRate));
    auto h = header(channels, sampleRate, 0);
    if (std::fwrite(h.data(), 1, h.size(), file) != h.size()) return w->fail("cannot write: " + reason(errno)).error();
    return w;
}

WavWriter::WavWriter(std::filesystem::path target, std::filesystem::path temp, std::FILE* file, int channels, int sampleRate)
    : target_(std::move(target)), temp_(std::move(temp)), file_(file), channels_(channels), sampleRate_(sampleRate) {}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

Status WavWriter::fail(const std::string& why) {
    failed_ = true;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return Error(target_.string(), why);
}

Status WavWriter::write(std::span<const float> samples) {
    if (failed_) return Error(target_.string(), "the file could not be written");
    if (full_ || samples.empty()) return {};
    std::uint64_t bytes = samples.size() * 2;
    bool overflow = dataBytes_ + bytes > kMaxDataBytes;
    // Keeps only whole frames of what still fits, so the channels stay aligned. From an empty
    // stereo file the limit of 4294967259 bytes rounds down to 4294967256, a multiple of 4.
    if (overflow) bytes = (kMaxDataBytes - dataBytes_) / (2u * channels_) * (2u * channels_);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        float s = samples[i];
        // Scaling by 32767 maps -1 and 1 to -32767 and 32767, and 0.5 to 16384. NaN and infinities
        // become silence, since lround() has no defined result for them.
        long v = std::isfinite(s) ? std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f) : 0;
        put16(&out[i * 2], static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), file_) != out.size()) return fail("cannot write: " + reason(errno));
    dataBytes_ += bytes;
    if (overflow) {
        full_ = true;
        return Error(target_.string(), "the WAV format holds at most 4 GB: later sound is not written");
    }
    return {};
}

Status WavWriter::finish() {
    if (failed_) return Error(target_.string(), "the file could not be written");
    if (!file_) return {};
    auto h = header(channels_, sampleRate_, static_cast<std::uint32_t>(dataBytes_));
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on a file whose contents never arrived.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size() ||
        std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
        return fail("cannot write: " + reason(errno));
    }
    if (std::fclose(file_) != 0) {
        // fclose() ends the stream even when it reports an error, so fail() must not close it
        // again.
        file_ = nullptr;
        return fail("cannot write: " + reason(errno));
    }
    file_ = nullptr;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail("cannot move the finished file into place: " + reason(errno));
    temp_.clear();
    auto folder = target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path();
    // Syncing the folder makes the rename itself durable. This is best effort: the finished file
    // is already in place, so a failure here is not reported.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace engine
