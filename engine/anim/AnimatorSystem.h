#pragma once
// Every enabled animator of a run, moved on once a frame by the animation step of the frame
// loop (after the frame's own work, before sound: a clip event that starts a sound is heard
// in the same frame).
#include <vector>

namespace engine {

class Animator;

class AnimatorSystem {
public:
    AnimatorSystem() = default;
    ~AnimatorSystem();
    AnimatorSystem(const AnimatorSystem&) = delete;
    AnimatorSystem& operator=(const AnimatorSystem&) = delete;

    static AnimatorSystem* current();
    static void setCurrent(AnimatorSystem* system);

    // Moves every animator on by `deltaTime` seconds of game time.
    void advance(float deltaTime);
    std::size_t animatorCount() const { return animators_.size(); }

private:
    friend class Animator;
    void add(Animator* animator);
    void remove(Animator* animator);

    std::vector<Animator*> animators_;
};

}  // namespace engine
