#pragma once
// An animator: plays clips on layers, with triggers and bools that content sets.
//
// This is the animator's first form: layers with the clip each is playing (by name, with
// its length and start time), triggers and bools, and playing a clip by name. State
// machines from animator controllers, transitions and timed clip events build on it.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/OrderedMap.h"

namespace engine {

struct AnimatorClipInfo {
    std::string clipName;
    float length = 0;   // seconds
    float weight = 1;
};

class Animator : public Component {
public:
    int layerCount() const { return static_cast<int>(layers_.size()); }
    void layerCount(int count);

    // Plays the clip on a layer from its start (an empty name stops the layer).
    void play(const std::string& clipName, int layer = 0, float length = 0);
    void stop(int layer = 0);
    // The clips playing on a layer (empty when nothing plays or the layer does not exist).
    std::vector<AnimatorClipInfo> getCurrentAnimatorClipInfo(int layer) const;
    // Seconds the layer's clip has been playing.
    float playingTime(int layer = 0) const;

    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool isTriggerSet(const std::string& name) const;
    // Takes a set trigger away; true when it was set.
    bool consumeTrigger(const std::string& name);
    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;

    float speed = 1;

protected:
    void onFrame() override;

private:
    struct Layer {
        std::string clip;
        float length = 0;
        float time = 0;
    };
    std::vector<Layer> layers_{Layer{}};
    OrderedMap<std::string, bool> triggers_;
    OrderedMap<std::string, bool> bools_;
};

}  // namespace engine
