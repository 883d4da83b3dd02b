/*
 * Two-stage handling: the first SIGINT or SIGTERM only sets a lock-free flag that raised()
 * reports, while the next finds it set, restores the default action and raises the signal again.
 */
#include "engine/runtime/QuitSignals.h"

#include <atomic>
#include <csignal>

namespace engine {

namespace {

std::atomic<bool> gRaised{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onQuitSignal(int signal) {
    if (gRaised.exchange(true)) {
        // A second signal: the default action, at once.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

}  // namespace

void QuitSignals::install() {
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

bool QuitSignals::raised() { return gRaised.load(); }

}  // namespace engine
