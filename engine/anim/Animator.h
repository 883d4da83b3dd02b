#pragma once
// An animator: plays states and clips on layers, moved between states by triggers, bools and
// exit times that an animator controller defines, and moves the model's nodes with the
// keyframed clips it holds.
//
// With a controller, layer 0 is its state machine: it starts in the default state, play()
// enters a state by name at once, crossFade() blends into one, and each frame (the animation
// step of the frame loop, after the frame's own work) the first transition from the current
// state whose conditions hold begins: a trigger that is set (and is used up by it), a bool
// with the value it waits for, the state's exit time. A transition blends the two states over
// its duration; until it ends the current state is still the one it leaves (the one it goes
// to is the next state), and no other transition begins. Other layers, and every layer of an
// animator without a controller, play clips by name (play() or playClip()).
//
// A state's clip is found by name among `clips` (keyframed clips, for example a glTF model's
// animations): its channels move the nodes below the animator, and its length is the state's
// when the controller gives none. A clip that is not among them plays as time alone (a
// controller state with a length). A state that does not loop holds at its end.
//
// The timed clip events (the controller's and those added at run time) run as the state's
// time passes them, once per pass:
// the operation the event names is called, through the type registry, on every component of
// the animator's object that has it (with the event's parameter when it takes a text). An
// event that no component receives logs a warning, once per animator and operation.
//
// Time runs with game time (the time scale applies) times `speed`. Nodes that a clip stops
// moving go back to the pose they had before the animator first moved them.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"

namespace engine {

class AnimatorSystem;
class Transform;

struct AnimatorClipInfo {
    std::string clipName;
    float length = 0;   // seconds
    float weight = 1;
};

struct AnimatorStateInfo {
    std::string name;  // the state's name (the clip's name for a clip played by name)
    std::string clip;
    float length = 0;          // seconds
    float time = 0;            // seconds into the clip (within its length)
    float normalizedTime = 0;  // seconds since the state began over its length: 1.5 is half way through a second round
    bool loop = false;
};

class Animator : public Component {
public:
    float speed = 1;
    // Keyframed clips by name.
    std::vector<std::shared_ptr<AnimationClip>> clips;

    const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
    // A new controller starts over in its default state (parameters cleared).
    void controller(std::shared_ptr<AnimatorController> value);

    int layerCount() const { return static_cast<int>(layers_.size()); }
    void layerCount(int count);

    // Enters a state at once (layer 0 of an animator with a controller: false, with a warning,
    // when there is no such state), else plays the clip of that name from its start. An empty
    // name stops the layer.
    bool play(const std::string& name, int layer = 0);
    // Plays a clip by name with a length (seconds), whatever the controller says.
    void playClip(const std::string& clipName, float length, int layer = 0, bool loop = false);
    // Blends from the current state into `state` over `duration` seconds (layer 0 of a
    // controller; false with a warning when there is no such state).
    bool crossFade(const std::string& state, float duration);
    void stop(int layer = 0);

    // The clip the layer plays (empty when nothing plays or the layer does not exist), with
    // its weight in a transition.
    std::vector<AnimatorClipInfo> getCurrentAnimatorClipInfo(int layer) const;
    // The clip a transition goes to (empty outside a transition).
    std::vector<AnimatorClipInfo> getNextAnimatorClipInfo(int layer) const;
    std::optional<AnimatorStateInfo> getCurrentAnimatorStateInfo(int layer) const;
    std::optional<AnimatorStateInfo> getNextAnimatorStateInfo(int layer) const;
    bool isInTransition(int layer = 0) const;
    // Seconds the layer's current state or clip has been playing.
    float playingTime(int layer = 0) const;

    // Parameters. With a controller, only those it declares (others log a warning and do
    // nothing); without one, any name.
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool isTriggerSet(const std::string& name) const;
    // Takes a set trigger away; true when it was set.
    bool consumeTrigger(const std::string& name);
    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;

    // The keyframed clip of that name among `clips`, or nullptr.
    const AnimationClip* findClip(std::string_view name) const;
    // The names of the clips this animator plays: its controller's states' clips in order,
    // then the keyframed clips no state names.
    std::vector<std::string> clipNames() const;
    // A timed event on a clip, added at run time; it runs like the controller's own.
    void addEvent(AnimatorController::ClipEvent event);

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class AnimatorSystem;

    struct Playing {
        std::string state;  // the controller state, empty for a clip played by name
        std::string clip;
        float length = 0;
        bool loop = false;
        float time = 0;     // within [0, length]
        float elapsed = 0;  // since it began
        bool entered = false;  // events at time 0 are still to run
        const AnimationClip* keyed = nullptr;
        bool active() const { return !clip.empty() || !state.empty(); }
    };
    struct Layer {
        Playing current;
        Playing next;
        bool inTransition = false;
        float blend = 0;  // seconds into the transition
        float duration = 0;
        std::uint64_t serial = 0;  // changes with every state change (events stop when it does)
    };
    struct RestPose {
        Ref<Transform> target;
        glm::vec3 translation;
        glm::quat rotation;
        glm::vec3 scale;
        bool wrote[3];        // translation, rotation, scale written this frame
        bool wroteBefore[3];  // and the frame before
    };

    // The animation step.
    void advance(float deltaTime);
    void advanceLayer(int index, float dt);
    void advancePlaying(int layer, bool next, float dt);
    void runEvents(int layer, const std::string& clip, float from, float to);
    void runEvent(const AnimatorController::ClipEvent& e);
    void checkTransitions(Layer& l);
    void beginTransition(Layer& l, const AnimatorController::State& to, float duration);
    Playing enter(const AnimatorController::State& s) const;
    Playing enterClip(const std::string& clip, float length, bool loop) const;
    void applyPose();
    // The nodes a clip's channels move (null for channels whose node is missing or unusable).
    const std::vector<Transform*>& bindingsOf(const AnimationClip& clip);
    RestPose& restOf(Transform& t);
    bool declared(const std::vector<std::string>& names, const std::string& name, const char* what) const;
    static AnimatorStateInfo infoOf(const Playing& p);

    std::shared_ptr<AnimatorController> controller_;
    std::vector<Layer> layers_{Layer{}};
    OrderedMap<std::string, bool> triggers_;
    OrderedMap<std::string, bool> bools_;
    std::unordered_map<const AnimationClip*, std::vector<Ref<Transform>>> bindings_;
    std::unordered_map<std::uint64_t, RestPose> rest_;  // by the node's instance id
    std::vector<AnimatorController::ClipEvent> events_;  // added at run time
    std::vector<std::string> unreceived_;  // operations already reported as unreceived
    std::vector<Transform*> scratchBindings_;
};

}  // namespace engine
