/*
 * Plays named states and clips on layers, runs their timed events and writes the blended result to
 * the scene nodes. The calls that start something only fill in a layer's records; advance() does
 * the work of a frame: it moves each layer's time, runs events, ends or begins transitions and
 * applies the pose last. Events call into other components, which may call back and change the
 * layers or take the animator away. The layer's serial guards against this: state changes raise
 * it, and code that has run an event compares it before going on.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/AnimationSampler.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

namespace {
// A looping state runs the events of at most this many rounds in one frame.
constexpr int kMaxRoundsPerFrame = 8;
constexpr float kBeforeStart = -1.0f;  // "from" that lets events at time 0 run
constexpr int kTranslation = 0, kRotation = 1, kScale = 2;

// The result indexes the has, wrote and wroteBefore arrays, so the three constants have to stay
// within 0 to 2.
int slotOf(AnimationClip::Property p) {
    switch (p) {
        case AnimationClip::Property::Translation: return kTranslation;
        case AnimationClip::Property::Rotation: return kRotation;
        case AnimationClip::Property::Scale: return kScale;
    }
    return kTranslation;
}
}  // namespace

// ---- Playing ----

void Animator::controller(std::shared_ptr<AnimatorController> value) {
    controller_ = std::move(value);
    triggers_.clear();
    bools_.clear();
    Layer& l = layers_[0];
    // The serial survives the reset and goes up by one. Starting again from 0 could match the
    // value an event loop noted earlier, and that loop would carry on with a state that is gone.
    const std::uint64_t serial = l.serial + 1;
    l = Layer{};
    l.serial = serial;
    if (controller_) {
        if (const auto* s = controller_->findState(controller_->defaultState)) l.current = enter(*s);
    }
}

// At least one layer remains, because controller() and crossFade() use layers_[0] without a check.
void Animator::layerCount(int count) { layers_.resize(static_cast<std::size_t>(count < 1 ? 1 : count)); }

const AnimationClip* Animator::findClip(std::string_view name) const {
    for (const auto& c : clips) {
        if (c && c->name() == name) return c.get();
    }
    return nullptr;
}

std::vector<std::string> Animator::clipNames() const {
    std::vector<std::string> out;
    auto addName = [&](const std::string& n) {
        if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    };
    if (controller_) {
        for (const auto& s : controller_->states) addName(s.clip);
    }
    for (const auto& c : clips) {
        if (c) addName(c->name());
    }
    return out;
}

void Animator::addEvent(AnimatorController::ClipEvent event) {
    // The playing time stops at the clip's length, so an event later than that is accepted here
    // but not reached.
    if (!std::isfinite(event.time) || event.time < 0 || event.function.empty()) {
        Log::Warning("Animator on {0}: an event needs a time of 0 or more and an operation", name());
        return;
    }
    events_.push_back(std::move(event));
}

// keyed is a bare pointer to a clip that `clips` shares ownership of, so something has to hold
// that clip for as long as it plays.
Animator::Playing Animator::enter(const AnimatorController::State& s) const {
    Playing p;
    p.state = s.name;
    p.clip = s.clip;
    p.loop = s.loop;
    p.keyed = findClip(s.clip);
    // A length from the controller wins: a 2 second clip in a state of length 1.5 loops or holds
    // at 1.5. With neither, the length is 0 and only events at time 0 can run.
    p.length = s.length > 0 ? s.length : p.keyed ? p.keyed->length : 0;
    p.entered = true;
    return p;
}

// The state name stays empty here, which is how infoOf() knows to report the clip's name instead.
Animator::Playing Animator::enterClip(const std::string& clip, float length, bool loop) const {
    Playing p;
    p.clip = clip;
    p.loop = loop;
    p.keyed = findClip(clip);
    p.length = std::isfinite(length) && length > 0 ? length : 0;
    p.entered = true;
    return p;
}

bool Animator::play(const std::string& name, int layer) {
    if (layer < 0) return false;
    if (layer >= layerCount()) layerCount(layer + 1);
    Layer& l = layers_[static_cast<std::size_t>(layer)];
    const std::uint64_t serial = l.serial + 1;
    if (name.empty()) {
        l = Layer{};
        l.serial = serial;
        return true;
    }
    if (layer == 0 && controller_) {
        const auto* s = controller_->findState(name);
        // A failed lookup leaves the layer and its serial alone, so what was playing goes on.
        if (!s) {
            Log::Warning("Animator on {0}: the controller {1} has no state \"{2}\"", this->name(), controller_->name(), name);
            return false;
        }
        l = Layer{};
        l.current = enter(*s);
    } else {
        // A name that is not among `clips` is still accepted: it plays with length 0 and moves no
        // nodes. Clips started here do not loop; playClip() can ask for that.
        const AnimationClip* keyed = findClip(name);
        l = Layer{};
        l.current = enterClip(name, keyed ? keyed->length : 0, false);
    }
    l.serial = serial;
    return true;
}

void Animator::playClip(const std::string& clipName, float length, int layer, bool loop) {
    if (layer < 0) return;
    if (layer >= layerCount()) layerCount(layer + 1);
    Layer& l = layers_[static_cast<std::size_t>(layer)];
    const std::uint64_t serial = l.serial + 1;
    l = Layer{};
    l.serial = serial;
    if (!clipName.empty()) l.current = enterClip(clipName, length, loop);
}

bool Animator::crossFade(const std::string& state, float duration) {
    if (!controller_) {
        Log::Warning("Animator on {0}: no controller to cross-fade to \"{1}\" in", name(), state);
        return false;
    }
    const auto* s = controller_->findState(state);
    if (!s) {
        Log::Warning("Animator on {0}: the controller {1} has no state \"{2}\"", name(), controller_->name(), state);
        return false;
    }
    Layer& l = layers_[0];
    // With nothing playing there is nothing to blend from, so the state is entered at once and the
    // duration is ignored.
    if (!l.current.active()) {
        l.current = enter(*s);
        ++l.serial;
        return true;
    }
    beginTransition(l, *s, std::isfinite(duration) ? duration : 0);
    return true;
}

void Animator::stop(int layer) { play(std::string(), layer); }

// crossFade() may come here while a transition is running. With a positive duration the next state
// is then replaced and the blend restarts at 0, while the current state keeps its time.
void Animator::beginTransition(Layer& l, const AnimatorController::State& to, float duration) {
    ++l.serial;
    if (duration <= 0) {
        l.current = enter(to);
        l.next = Playing{};
        l.inTransition = false;
        return;
    }
    l.next = enter(to);
    l.inTransition = true;
    l.blend = 0;
    l.duration = duration;
}

// ---- Reading ----

std::vector<AnimatorClipInfo> Animator::getCurrentAnimatorClipInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    const Layer& l = layers_[static_cast<std::size_t>(layer)];
    if (!l.current.active()) return {};
    // The weights of the two sides add up to 1: 0.5 seconds into a 2 second transition the current
    // clip has 0.75 and the next one 0.25.
    const float w = l.inTransition && l.duration > 0 ? 1 - std::clamp(l.blend / l.duration, 0.0f, 1.0f) : 1;
    return {AnimatorClipInfo{l.current.clip, l.current.length, w}};
}

std::vector<AnimatorClipInfo> Animator::getNextAnimatorClipInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    const Layer& l = layers_[static_cast<std::size_t>(layer)];
    if (!l.inTransition) return {};
    const float w = l.duration > 0 ? std::clamp(l.blend / l.duration, 0.0f, 1.0f) : 1;
    return {AnimatorClipInfo{l.next.clip, l.next.length, w}};
}

AnimatorStateInfo Animator::infoOf(const Playing& p) {
    AnimatorStateInfo i;
    i.name = p.state.empty() ? p.clip : p.state;
    i.clip = p.clip;
    i.length = p.length;
    i.time = p.time;
    i.loop = p.loop;
    // A state without a length reports 0 until some time has passed and 1 after that. Without
    // looping the value stops at 1, although elapsed goes on counting.
    i.normalizedTime = p.length > 0 ? p.elapsed / p.length : p.elapsed > 0 ? 1.0f : 0.0f;
    if (!p.loop) i.normalizedTime = std::min(i.normalizedTime, 1.0f);
    return i;
}

std::optional<AnimatorStateInfo> Animator::getCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return std::nullopt;
    const Layer& l = layers_[static_cast<std::size_t>(layer)];
    if (!l.current.active()) return std::nullopt;
    return infoOf(l.current);
}

std::optional<AnimatorStateInfo> Animator::getNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return std::nullopt;
    const Layer& l = layers_[static_cast<std::size_t>(layer)];
    if (!l.inTransition) return std::nullopt;
    return infoOf(l.next);
}

bool Animator::isInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].inTransition;
}

float Animator::playingTime(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    return layers_[static_cast<std::size_t>(layer)].current.elapsed;
}

// ---- Parameters ----

bool Animator::declared(const std::vector<std::string>& names, const std::string& n, const char* what) const {
    // Without a controller there is no list to check against, so any name passes; the empty vector
    // the setters hand over in that case is not used to refuse it.
    if (!controller_ || std::find(names.begin(), names.end(), n) != names.end()) return true;
    Log::Warning("Animator on {0}: the controller {1} has no {2} \"{3}\"", name(), controller_->name(), what, n);
    return false;
}

void Animator::setTrigger(const std::string& n) {
    if (declared(controller_ ? controller_->triggers : std::vector<std::string>{}, n, "trigger")) triggers_.insert_or_assign(n, true);
}
void Animator::resetTrigger(const std::string& n) { triggers_.erase(n); }
bool Animator::isTriggerSet(const std::string& n) const { return triggers_.contains(n); }
bool Animator::consumeTrigger(const std::string& n) { return triggers_.erase(n); }
void Animator::setBool(const std::string& n, bool value) {
    if (declared(controller_ ? controller_->bools : std::vector<std::string>{}, n, "bool")) bools_.insert_or_assign(n, value);
}
// A bool that was not set reads as false, so a transition waiting for false can begin before
// anything calls setBool().
bool Animator::getBool(const std::string& n) const {
    const bool* v = bools_.get(n);
    return v && *v;
}

// ---- The animation step ----

void Animator::onEnable() {
    if (AnimatorSystem* s = AnimatorSystem::current()) s->add(this);
}

void Animator::onDisable() {
    if (AnimatorSystem* s = AnimatorSystem::current()) s->remove(this);
}

void Animator::advance(float deltaTime) {
    float dt = deltaTime * speed;
    // A negative speed does not play backwards: dt becomes 0, as it does when it is NaN or
    // infinite, and the pose is still applied.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        advanceLayer(static_cast<int>(i), dt);
        if (!alive() || !isActiveAndEnabled()) return;  // an event took the animator away
    }
    applyPose();
}

void Animator::advanceLayer(int index, float dt) {
    // Looked up by index each time, because an event that adds layers can move the vector's
    // storage and leave a kept reference dangling.
    auto layer = [&]() -> Layer& { return layers_[static_cast<std::size_t>(index)]; };
    if (!layer().current.active()) return;
    const std::uint64_t serial = layer().serial;
    advancePlaying(index, false, dt);
    if (!alive() || layer().serial != serial) return;  // an event changed the state: its time starts next frame
    if (layer().inTransition) {
        // Both sides of the blend run on the same dt, so the next state already has its time and
        // early events behind it when it takes over.
        advancePlaying(index, true, dt);
        if (!alive() || layer().serial != serial) return;
        Layer& l = layer();
        l.blend += dt;
        // With a duration of 0.25 and steps of 0.1, blend passes the end on the third step, and
        // the next state becomes current with 0.3 seconds already played. Transitions out of it
        // are looked at from the following step.
        if (l.blend >= l.duration) {
            l.current = std::move(l.next);
            l.next = Playing{};
            l.inTransition = false;
            ++l.serial;
        }
    } else if (index == 0 && controller_) {
        checkTransitions(layer());
    }
}

void Animator::advancePlaying(int layer, bool next, float dt) {
    // Events may change the layers (or the animator): the playing state is looked up afresh
    // after each of them, and nothing more happens once the layer has changed.
    auto playing = [&]() -> Playing& {
        Layer& l = layers_[static_cast<std::size_t>(layer)];
        return next ? l.next : l.current;
    };
    const std::uint64_t serial = layers_[static_cast<std::size_t>(layer)].serial;
    auto changed = [&] { return !alive() || layers_[static_cast<std::size_t>(layer)].serial != serial; };
    const std::string clip = playing().clip;
    const float length = playing().length;
    const bool loop = playing().loop;
    // runEvents() takes the times after `from` up to and including `to`. A fresh state starts from
    // -1 so that an event at exactly 0 falls into its first step; later steps start from the time
    // already reached.
    float from = playing().entered ? kBeforeStart : playing().time;
    float t = playing().time + dt;
    playing().entered = false;
    playing().elapsed += dt;
    if (length <= 0) {
        playing().time = 0;
        // Without a length, time stands still at 0, so these events run on the first step alone.
        if (from == kBeforeStart) runEvents(layer, clip, kBeforeStart, 0);
        return;
    }
    if (!loop) {
        t = std::min(t, length);
        // Stored before the events run, so that a receiver asking for the state sees the new time.
        // Once the end is held, from and t both equal length and no event repeats.
        playing().time = t;
        runEvents(layer, clip, from, t);
        return;
    }
    int rounds = 0;
    // Each full round runs its events up to the end, then the rest of the step begins a new round:
    // length 1, time 0.9 and dt 0.3 run the events after 0.9 up to 1, then those from 0 to 0.2.
    while (t >= length) {
        t -= length;
        // Bounds the work when the step is huge or the length tiny. After 8 rounds the remaining
        // whole rounds are dropped together with their events, and fmod keeps only the position
        // within the round.
        if (++rounds > kMaxRoundsPerFrame) {
            t = std::fmod(t, length);
            break;
        }
        runEvents(layer, clip, from, length);
        if (changed()) return;
        // Just below 0, so that events at time 0 run again at the start of each new round.
        from = -std::numeric_limits<float>::min();
    }
    playing().time = t;
    runEvents(layer, clip, from, t);
}

void Animator::runEvents(int layer, const std::string& clip, float from, float to) {
    // Copies: an event may replace the controller or add events.
    const auto controller = controller_;
    const auto own = events_;
    if ((!controller || controller->events.empty()) && own.empty()) return;
    const std::uint64_t serial = layers_[static_cast<std::size_t>(layer)].serial;
    using Events = std::vector<AnimatorController::ClipEvent>;
    // The controller's events come first, then the added ones, each in list order and not sorted
    // by time.
    const Events* lists[] = {controller ? &controller->events : nullptr, &own};
    for (const Events* list : lists) {
        if (!list) continue;
        for (const auto& e : *list) {
            // The open start and closed end keep an event on the border of two steps from running
            // twice.
            if (e.clip != clip || !(e.time > from) || e.time > to) continue;
            runEvent(e);
            if (!alive() || !isActiveAndEnabled() || layer >= layerCount() ||
                layers_[static_cast<std::size_t>(layer)].serial != serial) {
                return;
            }
        }
    }
}

void Animator::runEvent(const AnimatorController::ClipEvent& e) {
    bool received = false;
    const auto& registry = TypeRegistry::instance();
    // A snapshot: receivers may add or remove components.
    std::vector<Ref<Component>> targets;
    for (const auto& c : sceneObject().components()) {
        if (c->alive()) targets.emplace_back(c.get());
    }
    for (const auto& ref : targets) {
        Component* c = ref.get();
        if (!c) continue;
        const ClassInfo* info = registry.classOf(*c);
        const OperationInfo* op = info ? info->findOperation(e.function) : nullptr;
        if (!op) continue;
        // Set before the call, so a receiver that throws still counts as one and the warning below
        // is not logged.
        received = true;
        // Exceptions end here, so one failing receiver stops neither the others nor the frame.
        try {
            op->invoke(*c, e.parameter);
        } catch (const std::exception& ex) {
            Log::Error("Animation event {0} of clip {1} on {2} failed: {3}", e.function, e.clip, name(), ex.what());
        } catch (...) {
            Log::Error("Animation event {0} of clip {1} on {2} failed", e.function, e.clip, name());
        }
        if (!alive()) return;
    }
    if (!received && std::find(unreceived_.begin(), unreceived_.end(), e.function) == unreceived_.end()) {
        unreceived_.push_back(e.function);
        Log::Warning("Animation event {0} of clip {1} has no receiver on {2}", e.function, e.clip, name());
    }
}

void Animator::checkTransitions(Layer& l) {
    const AnimatorStateInfo now = infoOf(l.current);
    // Unlike the normalizedTime in `now`, this is not cut off at 1: a 2 second state that does not
    // loop meets an exit time of 1.5 after 3 seconds. A state without a length meets any exit time
    // once some time has passed.
    const float normalized = l.current.length > 0 ? l.current.elapsed / l.current.length
                             : l.current.elapsed > 0 ? std::numeric_limits<float>::infinity()
                                                     : 0.0f;
    // List order is the priority: the first transition that holds begins and ends the search. One
    // without conditions holds at once.
    for (const auto& t : controller_->transitions) {
        if (t.from != now.name) continue;
        if (!t.trigger.empty() && !isTriggerSet(t.trigger)) continue;
        if (!t.boolName.empty() && getBool(t.boolName) != t.boolValue) continue;
        if (t.exitTime && normalized < *t.exitTime) continue;
        const auto* to = controller_->findState(t.to);
        if (!to) continue;
        // Used up only after the target is found, so a transition to a missing state does not cost
        // the trigger.
        if (!t.trigger.empty()) consumeTrigger(t.trigger);
        beginTransition(l, *to, t.duration);
        return;
    }
}

// ---- Poses ----

const std::vector<Transform*>& Animator::bindingsOf(const AnimationClip& clip) {
    // Nodes are looked up once per clip and kept by its address, null ones included. This keeps
    // the entries in step with clip.channels and the checks and warnings from repeating each
    // frame.
    auto it = bindings_.find(&clip);
    if (it == bindings_.end()) {
        std::vector<Ref<Transform>> refs;
        refs.reserve(clip.channels.size());
        for (const auto& ch : clip.channels) {
            Transform* t = nullptr;
            if (Status ok = AnimationSampler::check(ch); !ok) {
                Log::Warning("Animation clip {0}: the channel of {1} is not usable: {2}", clip.name(),
                             ch.target.empty() ? std::string("the model") : ch.target, ok.error().text());
            } else {
                t = ch.target.empty() ? &transform() : transform().find(ch.target);
                if (!t) Log::Warning("Animation clip {0} moves {1}, which {2} does not have", clip.name(), ch.target, name());
            }
            refs.emplace_back(t);
        }
        it = bindings_.emplace(&clip, std::move(refs)).first;
    }
    // The buffer is shared by all calls and overwritten by the next one, which is why applyPose()
    // copies it.
    scratchBindings_.clear();
    for (const auto& r : it->second) scratchBindings_.push_back(r.get());
    return scratchBindings_;
}

// Has to run before the animator's first write to the node, or an animated pose would be saved as
// the rest pose. An entry whose node is gone is replaced.
Animator::RestPose& Animator::restOf(Transform& t) {
    auto it = rest_.find(t.instanceId());
    if (it == rest_.end() || !it->second.target) {
        RestPose r{Ref<Transform>(&t), t.localPosition(), t.localRotation(), t.localScale(), {}, {}};
        it = rest_.insert_or_assign(t.instanceId(), r).first;
    }
    return it->second;
}

void Animator::applyPose() {
    for (auto& [id, r] : rest_) std::fill(std::begin(r.wrote), std::end(r.wrote), false);
    // Gathers what both sides of a transition say about one node. The first index is the side (0
    // current, 1 next), the second the property.
    struct Entry {
        Transform* target;
        bool has[2][3] = {};
        glm::vec3 translation[2]{};
        glm::quat rotation[2]{};
        glm::vec3 scale[2]{};
    };
    // Layers apply in order, so where two of them move the same property of a node, the later
    // layer's value stays.
    for (auto& layer : layers_) {
        const Playing* slots[2] = {&layer.current, layer.inTransition ? &layer.next : nullptr};
        if (!slots[0]->keyed && !(slots[1] && slots[1]->keyed)) continue;
        std::vector<Entry> entries;
        // The returned reference holds only until the next push_back, so it is used within one
        // turn of the channel loop.
        auto entryFor = [&](Transform* t) -> Entry& {
            for (auto& e : entries) {
                if (e.target == t) return e;
            }
            restOf(*t);
            entries.push_back(Entry{t});
            return entries.back();
        };
        for (int s = 0; s < 2; ++s) {
            if (!slots[s] || !slots[s]->keyed) continue;
            const AnimationClip& clip = *slots[s]->keyed;
            const std::vector<Transform*> targets = bindingsOf(clip);
            for (std::size_t i = 0; i < clip.channels.size(); ++i) {
                Transform* t = targets[i];
                if (!t || !t->alive()) continue;
                const auto& ch = clip.channels[i];
                Entry& e = entryFor(t);
                const int p = slotOf(ch.property);
                e.has[s][p] = true;
                const float time = slots[s]->time;
                if (p == kRotation) e.rotation[s] = AnimationSampler::sampleRotation(ch, time);
                else if (p == kScale) e.scale[s] = AnimationSampler::sampleVector(ch, time);
                else e.translation[s] = AnimationSampler::sampleVector(ch, time);
            }
        }
        const float w = layer.inTransition && layer.duration > 0 ? std::clamp(layer.blend / layer.duration, 0.0f, 1.0f) : 0.0f;
        for (auto& e : entries) {
            RestPose& rest = restOf(*e.target);
            for (int p = 0; p < 3; ++p) rest.wrote[p] = rest.wrote[p] || e.has[0][p] || e.has[1][p];
            // When only one side moves a property, the other contributes the rest pose: with the
            // current clip at x = 4, a rest x of 0 and w = 0.25, the node goes to x = 3.
            auto pick = [&](int s, int p, auto value, auto restValue) { return e.has[s][p] ? value : restValue; };
            if (e.has[0][kTranslation] || e.has[1][kTranslation]) {
                glm::vec3 a = pick(0, kTranslation, e.translation[0], rest.translation);
                glm::vec3 b = pick(1, kTranslation, e.translation[1], rest.translation);
                e.target->localPosition(layer.inTransition ? glm::mix(a, b, w) : a);
            }
            if (e.has[0][kRotation] || e.has[1][kRotation]) {
                glm::quat a = pick(0, kRotation, e.rotation[0], rest.rotation);
                glm::quat b = pick(1, kRotation, e.rotation[1], rest.rotation);
                e.target->localRotation(layer.inTransition ? glm::slerp(a, b, w) : a);
            }
            if (e.has[0][kScale] || e.has[1][kScale]) {
                glm::vec3 a = pick(0, kScale, e.scale[0], rest.scale);
                glm::vec3 b = pick(1, kScale, e.scale[1], rest.scale);
                e.target->localScale(layer.inTransition ? glm::mix(a, b, w) : a);
            }
        }
    }
    // What no clip moves any more goes back to where it was before the animator moved it.
    for (auto it = rest_.begin(); it != rest_.end();) {
        RestPose& r = it->second;
        Transform* t = r.target.get();
        if (!t) {
            it = rest_.erase(it);
            continue;
        }
        // Restored once, on the first step without a write. After that wroteBefore is false and
        // the animator leaves the property alone until a clip moves it again.
        if (r.wroteBefore[kTranslation] && !r.wrote[kTranslation]) t->localPosition(r.translation);
        if (r.wroteBefore[kRotation] && !r.wrote[kRotation]) t->localRotation(r.rotation);
        if (r.wroteBefore[kScale] && !r.wrote[kScale]) t->localScale(r.scale);
        std::copy(std::begin(r.wrote), std::end(r.wrote), std::begin(r.wroteBefore));
        ++it;
    }
}

}  // namespace engine
