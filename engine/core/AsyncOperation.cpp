/*
 * Ends an operation once: a repeated finish() returns early, so the first error stays.
 */
#include "engine/core/AsyncOperation.h"

#include "engine/core/Log.h"

namespace engine {

void AsyncOperation::finish(std::string error) {
    if (done_) return;
    error_ = std::move(error);
    progress_ = 1.0f;
    done_ = true;
    // Keeps the operation alive if a subscriber drops the last other reference.
    auto keep = shared_from_this();
    try {
        completed.invoke(*this);
    } catch (const std::exception& e) {
        Log::Error("Completion of {0} failed: {1}", what_, e.what());
    }
}

}  // namespace engine
