#pragma once
// An engine operation that completes on a later frame (scene loads and unloads). Frame
// tasks can co_await it; others subscribe to `completed`, which runs once, on the main
// thread, in the frame's delivery phase. A subscription added after completion never runs.
#include <memory>
#include <string>

#include "engine/core/Action.h"

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    explicit AsyncOperation(std::string what = {}) : what_(std::move(what)) {}

    bool isDone() const { return done_; }
    float progress() const { return progress_; }
    // Non-empty when the operation ended without doing its work.
    const std::string& error() const { return error_; }
    const std::string& description() const { return what_; }

    Action<AsyncOperation&> completed;

    // Operation side: marks it done and runs `completed`; an exception from a subscriber
    // ends that dispatch and is logged, never passed into the frame loop.
    void finish(std::string error = {});
    void progress(float value) { progress_ = value; }

private:
    std::string what_;
    std::string error_;
    float progress_ = 0;
    bool done_ = false;
};

}  // namespace engine
