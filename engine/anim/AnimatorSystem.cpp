#include "engine/anim/AnimatorSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"

namespace engine {

namespace {
AnimatorSystem* currentSystem = nullptr;
}

AnimatorSystem::~AnimatorSystem() {
    if (currentSystem == this) currentSystem = nullptr;
}

AnimatorSystem* AnimatorSystem::current() { return currentSystem; }
void AnimatorSystem::setCurrent(AnimatorSystem* system) { currentSystem = system; }

void AnimatorSystem::add(Animator* animator) {
    if (std::find(animators_.begin(), animators_.end(), animator) == animators_.end()) animators_.push_back(animator);
}

void AnimatorSystem::remove(Animator* animator) { std::erase(animators_, animator); }

void AnimatorSystem::advance(float deltaTime) {
    // Clip events may enable, disable or destroy animators: each one still enabled when its
    // turn comes moves on (memory of destroyed objects lasts to the end of the frame).
    const std::vector<Animator*> snapshot = animators_;
    for (Animator* a : snapshot) {
        if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) continue;
        if (!a->alive() || !a->isActiveAndEnabled()) continue;
        a->advance(deltaTime);
    }
}

}  // namespace engine
