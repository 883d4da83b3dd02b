#pragma once
// An animator controller: the states an animator moves between, the parameters that move it
// and the timed events of its clips. From a JSON document:
//
//   { "default": "idle",
//     "states": [ { "name": "idle", "clip": "idle", "length": 2.0, "loop": true },
//                 { "name": "walk", "clip": "walk", "length": 1.2 } ],
//     "triggers": ["Walk"], "bools": ["Happy"],
//     "transitions": [ { "from": "idle", "to": "walk", "trigger": "Walk" },
//                      { "from": "walk", "to": "idle", "bool": "Happy", "value": false },
//                      { "from": "walk", "to": "idle", "duration": 0.1 } ],
//     "events": [ { "clip": "walk", "time": 0.5, "function": "DoEvent_Throw_A", "parameter": "" } ] }
//
// "default" is the first state when not given; "clip" is the state's name when not given;
// "loop" is false when not given. A transition names a trigger, a bool (with the "value" it
// waits for, true when not given) or neither (taken when the state's clip ends). Its
// "exitTime" (a fraction of the state's length: 1 is its end, 2 the end of a looping state's
// second round) makes it wait for that point as well; a transition with neither trigger nor
// bool has an exit time of 1 when it gives none. "duration" is how long the two states are
// blended, in seconds (kDefaultDuration when not given; 0 switches at once). Triggers and
// bools must be declared; states, clips and events must refer to what the document defines.
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

class AnimatorController : public Asset {
public:
    static constexpr std::string_view kKind = "animator";
    std::string_view kind() const override { return kKind; }
    static constexpr float kDefaultDuration = 0.25f;

    struct State {
        std::string name;
        std::string clip;
        float length = 0;  // seconds
        bool loop = false;
    };
    struct Transition {
        std::string from;
        std::string to;
        std::string trigger;   // empty when the transition waits for no trigger
        std::string boolName;  // empty when it waits for no bool
        bool boolValue = true;
        std::optional<float> exitTime;
        float duration = kDefaultDuration;  // seconds
    };
    struct ClipEvent {
        std::string clip;
        float time = 0;  // seconds from the clip's start
        std::string function;
        std::string parameter;
    };

    std::string defaultState;
    std::vector<State> states;
    std::vector<std::string> triggers;
    std::vector<std::string> bools;
    std::vector<Transition> transitions;
    std::vector<ClipEvent> events;

    const State* findState(std::string_view name) const;

    static Result<std::shared_ptr<AnimatorController>> parse(std::string_view text, std::string name);
};

}  // namespace engine
