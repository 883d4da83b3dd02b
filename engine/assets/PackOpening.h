#pragma once
// A resource pack being opened on a worker thread (ResourcePack::openAsync): an operation
// (engine/core/Operation.h) whose value is the opened pack.
//
//   auto op = engine::ResourcePack::openAsync(folder / "respack/cards.vpak3d");
//   while (!op->isDone()) { showProgress(op->progress()); co_await engine::NextFrame{}; }
//   ...or simply: auto pack = co_await op;     // Result<std::shared_ptr<ResourcePack>>
//
// progress() follows the worker live (0 to 1, reaching 1 only once done). The outcome arrives
// on the main thread, in the delivery phase of a later frame: the pack, or the error saying
// why it cannot be opened, which is also logged ("Resource pack \"FILE\" cannot be opened:
// WHY") before `completed` runs. Without a running engine the opening fails at once.
//
// Dropping the last shared_ptr of an opening in flight stops the worker (at its next chunk);
// nothing is delivered.
#include <memory>

#include "engine/core/Operation.h"

namespace engine {

class ResourcePack;

using PackOpening = Operation<std::shared_ptr<ResourcePack>>;

}  // namespace engine
