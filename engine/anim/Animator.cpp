#include "engine/anim/Animator.h"

#include "engine/core/Time.h"

namespace engine {

void Animator::layerCount(int count) { layers_.resize(static_cast<std::size_t>(count < 1 ? 1 : count)); }

void Animator::play(const std::string& clipName, int layer, float length) {
    if (layer < 0) return;
    if (layer >= layerCount()) layerCount(layer + 1);
    auto& l = layers_[static_cast<std::size_t>(layer)];
    l.clip = clipName;
    l.length = length;
    l.time = 0;
}

void Animator::stop(int layer) { play(std::string(), layer); }

std::vector<AnimatorClipInfo> Animator::getCurrentAnimatorClipInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    const auto& l = layers_[static_cast<std::size_t>(layer)];
    if (l.clip.empty()) return {};
    return {AnimatorClipInfo{l.clip, l.length, 1}};
}

float Animator::playingTime(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    return layers_[static_cast<std::size_t>(layer)].time;
}

void Animator::setTrigger(const std::string& name) { triggers_.insert_or_assign(name, true); }
void Animator::resetTrigger(const std::string& name) { triggers_.erase(name); }
bool Animator::isTriggerSet(const std::string& name) const { return triggers_.contains(name); }
bool Animator::consumeTrigger(const std::string& name) { return triggers_.erase(name); }
void Animator::setBool(const std::string& name, bool value) { bools_.insert_or_assign(name, value); }
bool Animator::getBool(const std::string& name) const {
    const bool* v = bools_.get(name);
    return v && *v;
}

void Animator::onFrame() {
    for (auto& l : layers_) {
        if (!l.clip.empty()) l.time += Time::deltaTime() * speed;
    }
}

}  // namespace engine
