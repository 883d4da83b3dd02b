#pragma once
// The phases of a frame that engine areas hook into (the UI events, the AR update, animation,
// rendering...), and the interface through which they do so. The engine (engine/runtime)
// implements it; an area is handed one and never needs the engine itself.
#include <cstdint>
#include <functional>

namespace engine {

enum class FramePhase { UIEvents, AsyncDelivery, FixedStep, AR, Animation, Render, EndOfFrame };

class FrameHooks {
public:
    // Runs `hook` in `phase` of every frame, after the hooks added before it; the token
    // removes it again.
    virtual std::uint64_t addPhaseHook(FramePhase phase, std::function<void()> hook) = 0;
    virtual void removePhaseHook(std::uint64_t token) = 0;

protected:
    ~FrameHooks() = default;
};

}  // namespace engine
