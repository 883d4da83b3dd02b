/*
 * Builds an animator controller from JSON text, checking each name against what has been read
 * before it. States come first, then the trigger and bool lists, then transitions and events, and
 * that order matters because the later parts are looked up in the controller as filled so far. The
 * helpers and the parser report a bad document by throwing AssetJson::Error with the path of the
 * faulty value. The parser catches it at its end and returns it as an error result, so a caller
 * gets a complete controller or a reason, not a half-filled one.
 */
#include "engine/assets/AnimatorController.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/assets/AssetJson.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

bool has(const std::vector<std::string>& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// Reads an optional list of declared names in document order; an absent key gives an empty list. A
// repeated name is an error that carries its index: for triggers ["Walk", "Walk"] the message
// begins with animator.triggers[1].
std::vector<std::string> names(const json& d, const char* key) {
    std::vector<std::string> out;
    if (!d.contains(key)) return out;
    std::string where = fmt::format("animator.{}", key);
    const json& a = AssetJson::array(d[key], where);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string n = AssetJson::text(a[i], fmt::format("{}[{}]", where, i));
        if (has(out, n)) throw AssetJson::Error(fmt::format("{}[{}]: \"{}\" is declared twice", where, i, n));
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace

// Exact, case-sensitive search; null when no state has the name. The pointer leads into the states
// vector, so adding or removing states can leave it dangling.
const AnimatorController::State* AnimatorController::findState(std::string_view name) const {
    for (const auto& s : states) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

Result<std::shared_ptr<AnimatorController>> AnimatorController::parse(std::string_view text, std::string name) {
    auto doc = AssetJson::read(text);
    if (!doc) return Error::because(doc.error().why);
    try {
        const json& d = AssetJson::object(*doc, {"default", "states", "triggers", "bools", "transitions", "events"}, "animator");
        auto c = std::make_shared<AnimatorController>();
        c->name(std::move(name));
        if (!d.contains("states")) throw AssetJson::Error("animator: \"states\" is missing");
        const json& ss = AssetJson::array(d["states"], "animator.states");
        if (ss.empty()) throw AssetJson::Error("animator.states: an animator needs at least one state");
        for (std::size_t i = 0; i < ss.size(); ++i) {
            std::string w = fmt::format("animator.states[{}]", i);
            const json& s = AssetJson::object(ss[i], {"name", "clip", "length", "loop"}, w);
            State st;
            if (!s.contains("name")) throw AssetJson::Error(w + ": \"name\" is missing");
            st.name = AssetJson::text(s["name"], w + ".name");
            // Looked up before the state is added, so a state can't clash with itself. Unique
            // names let transitions and the default refer to a state by name alone.
            if (c->findState(st.name)) throw AssetJson::Error(fmt::format("{}.name: \"{}\" is used twice", w, st.name));
            st.clip = s.contains("clip") ? AssetJson::text(s["clip"], w + ".clip") : st.name;
            if (s.contains("length")) st.length = AssetJson::number(s["length"], w + ".length");
            // The negated comparison also refuses NaN, which a plain "less than zero" test would
            // let through. The exit time, duration and event time checks below are written the
            // same way.
            if (!(st.length >= 0)) throw AssetJson::Error(w + ".length: must not be negative");
            if (s.contains("loop")) {
                if (!s["loop"].is_boolean()) throw AssetJson::Error(w + ".loop: expected true or false");
                st.loop = s["loop"].get<bool>();
            }
            c->states.push_back(std::move(st));
        }
        // front() needs at least one state, which the check for an empty list above ensures. The
        // default is settled only after all states are read, so it may name any of them.
        c->defaultState = c->states.front().name;
        if (d.contains("default")) {
            c->defaultState = AssetJson::text(d["default"], "animator.default");
            if (!c->findState(c->defaultState)) {
                throw AssetJson::Error(fmt::format("animator.default: no state \"{}\"", c->defaultState));
            }
        }
        // Both lists must be filled before the transitions are read, since a transition may only
        // name a declared trigger or bool.
        c->triggers = names(d, "triggers");
        c->bools = names(d, "bools");
        if (d.contains("transitions")) {
            const json& ts = AssetJson::array(d["transitions"], "animator.transitions");
            for (std::size_t i = 0; i < ts.size(); ++i) {
                std::string w = fmt::format("animator.transitions[{}]", i);
                const json& t = AssetJson::object(ts[i], {"from", "to", "trigger", "bool", "value", "exitTime", "duration"}, w);
                Transition tr;
                // Pairs each key with the field it fills, so both ends get the same checks.
                // Nothing requires them to differ: a transition from a state to itself is
                // accepted.
                for (auto [key, out] : {std::pair{"from", &tr.from}, std::pair{"to", &tr.to}}) {
                    if (!t.contains(key)) throw AssetJson::Error(fmt::format("{}: \"{}\" is missing", w, key));
                    *out = AssetJson::text(t[key], fmt::format("{}.{}", w, key));
                    if (!c->findState(*out)) throw AssetJson::Error(fmt::format("{}.{}: no state \"{}\"", w, key, *out));
                }
                if (t.contains("trigger")) {
                    tr.trigger = AssetJson::text(t["trigger"], w + ".trigger");
                    if (!has(c->triggers, tr.trigger)) {
                        throw AssetJson::Error(fmt::format("{}.trigger: \"{}\" is not among the triggers", w, tr.trigger));
                    }
                }
                if (t.contains("bool")) {
                    tr.boolName = AssetJson::text(t["bool"], w + ".bool");
                    if (!has(c->bools, tr.boolName)) {
                        throw AssetJson::Error(fmt::format("{}.bool: \"{}\" is not among the bools", w, tr.boolName));
                    }
                }
                // Has to follow the reading of "bool", because an empty boolName is how a
                // transition without a bool is recognised here.
                if (t.contains("value")) {
                    if (tr.boolName.empty()) throw AssetJson::Error(w + ".value: only a transition on a bool takes a value");
                    if (!t["value"].is_boolean()) throw AssetJson::Error(w + ".value: expected true or false");
                    tr.boolValue = t["value"].get<bool>();
                }
                if (t.contains("exitTime")) {
                    tr.exitTime = static_cast<float>(AssetJson::number(t["exitTime"], w + ".exitTime"));
                    if (!(*tr.exitTime >= 0)) throw AssetJson::Error(w + ".exitTime: must not be negative");
                } else if (tr.trigger.empty() && tr.boolName.empty()) {
                    tr.exitTime = 1.0f;
                }
                if (t.contains("duration")) {
                    tr.duration = static_cast<float>(AssetJson::number(t["duration"], w + ".duration"));
                    if (!(tr.duration >= 0)) throw AssetJson::Error(w + ".duration: must not be negative");
                }
                c->transitions.push_back(std::move(tr));
            }
        }
        if (d.contains("events")) {
            const json& es = AssetJson::array(d["events"], "animator.events");
            for (std::size_t i = 0; i < es.size(); ++i) {
                std::string w = fmt::format("animator.events[{}]", i);
                const json& e = AssetJson::object(es[i], {"clip", "time", "function", "parameter"}, w);
                ClipEvent ev;
                // All three keys are checked before any is read, because operator[] on a const
                // JSON object must not be used with a key it lacks.
                for (const char* key : {"clip", "time", "function"}) {
                    if (!e.contains(key)) throw AssetJson::Error(fmt::format("{}: \"{}\" is missing", w, key));
                }
                ev.clip = AssetJson::text(e["clip"], w + ".clip");
                // Events belong to clips, not states. If a state "run" plays the clip "walk", an
                // event on "walk" is accepted, while one on "run" fails unless some state plays a
                // clip of that name.
                bool known = std::any_of(c->states.begin(), c->states.end(), [&](const State& s) { return s.clip == ev.clip; });
                if (!known) throw AssetJson::Error(fmt::format("{}.clip: no state plays a clip \"{}\"", w, ev.clip));
                ev.time = AssetJson::number(e["time"], w + ".time");
                if (!(ev.time >= 0)) throw AssetJson::Error(w + ".time: must not be negative");
                ev.function = AssetJson::text(e["function"], w + ".function");
                if (e.contains("parameter")) ev.parameter = AssetJson::text(e["parameter"], w + ".parameter", true);
                c->events.push_back(std::move(ev));
            }
        }
        return c;
    } catch (const AssetJson::Error& e) {
        // Only AssetJson::Error becomes an error result; an exception of another type passes
        // through to the caller.
        return Error::because(e.what());
    }
}

}  // namespace engine
