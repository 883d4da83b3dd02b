#include "engine/assets/PackOpening.h"

#include "engine/assets/ResourcePack.h"
#include "engine/core/Log.h"

namespace engine {

void PackOpening::finish(std::shared_ptr<ResourcePack> pack, std::string error) {
    if (done_) return;
    if (worker_.joinable()) worker_.join();
    done_ = true;
    pack_ = std::move(pack);
    error_ = pack_ ? std::string() : (error.empty() ? std::string("unknown failure") : std::move(error));
    shared_->progress.store(1.0f);
    if (!pack_) Log::Error("Resource pack \"{0}\" cannot be opened: {1}", file_.string(), error_);
    try {
        completed.invoke(*this);
    } catch (const std::exception& e) {
        Log::Error("Completion of opening resource pack \"{0}\" failed: {1}", file_.string(), e.what());
    }
}

PackOpening::~PackOpening() {
    shared_->stop.store(true);
    if (worker_.joinable()) worker_.join();
}

float PackOpening::progress() const { return shared_->progress.load(); }

}  // namespace engine
