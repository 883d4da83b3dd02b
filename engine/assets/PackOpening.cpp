/*
 * Settles an opening at most once and reports its progress; the pack or the error is in place
 * before `completed` runs, so its handlers see a finished opening.
 */
#include "engine/assets/PackOpening.h"

#include "engine/assets/ResourcePack.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace engine {

void PackOpening::finish(std::shared_ptr<ResourcePack> pack, std::string error) {
    if (done_) return;
    done_ = true;
    pack_ = std::move(pack);
    error_ = pack_ ? std::string() : (error.empty() ? std::string("unknown failure") : std::move(error));
    if (!pack_) Log::Error("Resource pack \"{0}\" cannot be opened: {1}", file_.string(), error_);
    try {
        completed.invoke(*this);
    } catch (const std::exception& e) {
        Log::Error("Completion of opening resource pack \"{0}\" failed: {1}", file_.string(), e.what());
    }
}

// Dropping the work asks its job to stop.
PackOpening::~PackOpening() = default;

float PackOpening::progress() const {
    if (done_) return 1.0f;
    // The worker may report 1 before its result is delivered, so the cap keeps 1 for a done
    // opening.
    return workProgress_ ? std::min(0.99f, workProgress_()) : 0.0f;
}

}  // namespace engine
