// Audio clips from outside: decoded whole, or checked and kept to be read while they play.
#include <algorithm>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "tests/fuzz/FuzzTarget.h"

OSTREL_FUZZ_TARGET("audio") {
    auto clip = engine::AudioClip::decode(input, "fuzz");
    if (!clip) {
        fuzz::check(!clip.error().text().empty(), "a refused clip says why");
        return;
    }
    const engine::AudioClip& c = **clip;
    fuzz::check(c.channels() >= 1 && c.channels() <= engine::AudioClip::kMaxChannels && c.frameCount() > 0, "a clip has sound");
    if (!c.streamed()) {
        fuzz::check(c.samples().size() == static_cast<std::size_t>(c.frameCount()) * c.channels(), "a decoded clip holds its samples");
        return;
    }
    // A streamed clip as an output plays it: read through (as far as a fuzzer's file goes), then
    // from its middle.
    auto reader = c.openReader();
    if (!reader) return;
    std::vector<float> buffer(4096 * static_cast<std::size_t>(c.channels()));
    for (int chunk = 0; chunk < 256; ++chunk) {
        auto n = (*reader)->read(buffer.data(), 4096);
        if (!n || *n == 0) break;
        fuzz::check(*n <= 4096, "a read stays within its buffer");
    }
    if ((*reader)->seek(c.frameCount() / 2)) (void)(*reader)->read(buffer.data(), 4096);
}
