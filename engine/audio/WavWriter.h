#pragma once
// Writes a 16-bit PCM WAV file as sound arrives, so that a long run never holds its sound in
// memory. The samples go straight to an AtomicFile::StagedWrite (a temp file beside the
// target); finish() writes the sizes into the header and commits it (synced, renamed over the
// target). Until then the target is untouched, so a run that is killed or loses its power
// never leaves a half-written file under the target's name.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "engine/core/AtomicFile.h"
#include "engine/core/Result.h"

namespace engine {

class WavWriter {
public:
    // Largest data size a WAV header can state.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    static Result<std::unique_ptr<WavWriter>> create(const std::filesystem::path& target, int channels, int sampleRate);
    ~WavWriter();  // without finish(): the temp file is removed, the target left as it was
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends interleaved samples (-1 to 1; clipped beyond). Past the format's 4 GB limit the
    // rest is dropped and the error says so (once).
    Status write(std::span<const float> samples);
    Status finish();

    const std::filesystem::path& target() const { return target_; }
    std::uint64_t frames() const { return dataBytes_ / (2u * static_cast<unsigned>(channels_)); }

private:
    WavWriter(std::filesystem::path target, std::unique_ptr<AtomicFile::StagedWrite> staged, int channels, int sampleRate);
    Status fail(const std::string& why);

    std::filesystem::path target_;
    std::unique_ptr<AtomicFile::StagedWrite> staged_;  // null once finished or failed
    int channels_;
    int sampleRate_;
    std::uint64_t dataBytes_ = 0;
    bool full_ = false;
    bool failed_ = false;
};

}  // namespace engine
