#pragma once
// A resource pack being opened on a worker thread (ResourcePack::openAsync).
//
//   auto op = engine::ResourcePack::openAsync(folder / "respack/cards.vpak3d");
//   while (!op->isDone()) { showProgress(op->progress()); co_await engine::NextFrame{}; }
//   ...or simply: co_await op;
//   if (op->pack()) use(op->pack()); else report(op->error());
//
// progress() follows the worker live (0 to 1, reaching 1 only once done) and may be read on
// the main thread at any time. The result arrives on the main thread, in the delivery phase of
// a later frame: then isDone() turns true, pack() or error() is set, a failure is logged and
// `completed` runs once. Without a running engine the opening fails at once.
//
// Dropping the last shared_ptr of an opening in flight stops the worker (at its next chunk);
// nothing is delivered.
#include <filesystem>
#include <memory>
#include <string>

#include <functional>

#include "engine/core/Action.h"

namespace engine {

class ResourcePack;

class PackOpening {
public:
    ~PackOpening();
    PackOpening(const PackOpening&) = delete;
    PackOpening& operator=(const PackOpening&) = delete;

    bool isDone() const { return done_; }
    float progress() const;
    bool succeeded() const { return done_ && pack_ != nullptr; }
    // Set once done: the pack, or nullptr with error() saying why.
    const std::shared_ptr<ResourcePack>& pack() const { return pack_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& file() const { return file_; }

    // Runs once, on the main thread, when the opening is done (with success or failure).
    Action<PackOpening&> completed;

private:
    friend class ResourcePack;

    explicit PackOpening(std::filesystem::path file) : file_(std::move(file)) {}
    void finish(std::shared_ptr<ResourcePack> pack, std::string error);

    std::filesystem::path file_;
    std::shared_ptr<void> work_;             // the worker's operation (Workers.h)
    std::function<float()> workProgress_;
    bool done_ = false;
    std::shared_ptr<ResourcePack> pack_;
    std::string error_;
};

}  // namespace engine
