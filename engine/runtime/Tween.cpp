/*
 * Drives values over time through shared TweenState records. A maker in Tweens fills a state with
 * apply, which writes the value for a given progress, and often begin, which captures the start
 * value, then adds it to the current TweenManager, so one must be set first. The returned Tween is
 * a handle on that same state, so settings chained onto it reach the listed tween. advance turns
 * elapsed time into a leg, a progress and an eased value, and drops finished states at the end of
 * its pass.
 */
#include "engine/runtime/Tween.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

namespace {
TweenManager* currentTweens = nullptr;

// Keeps an exception in one callback from ending the loop in advance and so holding up the tweens
// after it.
void runGuarded(const std::function<void()>& fn, const char* what) {
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error("Tween {0} failed: {1}", what, e.what());
    } catch (...) {
        Log::Error("Tween {0} failed: an exception that is not a std::exception", what);
    }
}

std::shared_ptr<TweenState> makeState(Object* target, float duration) {
    auto s = std::make_shared<TweenState>();
    if (target) {
        s->target = Ref<Object>(target);
        // Recorded apart from the reference, because an empty reference alone cannot tell a tween
        // that never had a target from one whose target was destroyed.
        s->hasTarget = true;
    }
    s->duration = std::max(0.0f, duration);
    return s;
}

bool targetGone(const TweenState& s) { return s.hasTarget && !s.target; }

// Linear progress at the natural end: a yoyo with an even number of legs ends where it began.
float endProgress(const TweenState& s) {
    // Two yoyo legs run 0 to 1 to 0 and end at 0; three end at 1. An endless tween has no natural
    // end and jumps to 1 when kill(true) completes it.
    return s.loopType == LoopType::Yoyo && s.loops > 0 && s.loops % 2 == 0 ? 0.0f : 1.0f;
}

void complete(TweenState& s) {
    // Both flags are set before the callback runs, so a kill() from inside it returns at once and
    // isComplete() already answers true.
    s.finished = true;
    s.completed = true;
    runGuarded(s.onComplete, "completion");
}

// Splits UTF-8 text into code points' byte offsets.
std::vector<std::size_t> codePointEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; a stray or invalid byte counts as one, so the
        // loop always moves on. The bytes C3 A9 21 give the ends 2 and 3.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off at the end of the text stops at the text's size.
        i = std::min(text.size(), i + len);
        ends.push_back(i);
    }
    return ends;
}
}  // namespace

Tween& Tween::ease(Ease e) {
    if (state_) state_->ease = e;
    return *this;
}
Tween& Tween::delay(float seconds) {
    if (state_) state_->delay = std::max(0.0f, seconds);
    return *this;
}
Tween& Tween::loops(int count, LoopType type) {
    if (state_) {
        // Zero loops would never count as a finite run, so it becomes one; negative counts stay
        // and mean endless, since the code tests loops > 0.
        state_->loops = count == 0 ? 1 : count;
        state_->loopType = type;
    }
    return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
    if (state_) state_->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::onUpdate(std::function<void()> fn) {
    if (state_) state_->onUpdate = std::move(fn);
    return *this;
}
Tween& Tween::ignoreTimeScale(bool value) {
    if (state_) state_->ignoreTimeScale = value;
    return *this;
}
Tween& Tween::id(std::string value) {
    if (state_) state_->id = std::move(value);
    return *this;
}

void Tween::kill(bool completeIt) {
    // A finished tween is left alone, so its completion cannot run twice.
    if (!state_ || state_->finished) return;
    if (completeIt && !targetGone(*state_)) {
        // A tween killed during its delay has not captured its start value yet, and apply computes
        // from that value.
        if (!state_->started) {
            state_->started = true;
            runGuarded(state_->begin, "start");
        }
        if (state_->apply) state_->apply(evaluateEase(state_->ease, endProgress(*state_)));
        complete(*state_);
        return;
    }
    // Only marked here; the next advance removes it from the list.
    state_->finished = true;
}

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() {
    // A manager that is no longer the current one leaves its successor in place.
    if (currentTweens == this) currentTweens = nullptr;
}
TweenManager& TweenManager::current() {
    if (!currentTweens) throw std::logic_error("no tween manager is current: create an engine::Engine first");
    return *currentTweens;
}
bool TweenManager::hasCurrent() { return currentTweens != nullptr; }
void TweenManager::setCurrent(TweenManager* manager) { currentTweens = manager; }

Tween TweenManager::add(std::shared_ptr<TweenState> state) {
    tweens_.push_back(state);
    return Tween(std::move(state));
}

void TweenManager::advance(float deltaTime, float unscaledDeltaTime) {
    // A snapshot: callbacks may add tweens (they start next frame) or kill every tween.
    const auto running = tweens_;
    for (const auto& s : running) {
        // Checked within the loop because a callback earlier in this pass may have killed a tween
        // further on in the snapshot.
        if (s->finished) continue;
        if (targetGone(*s)) {
            s->finished = true;
            continue;
        }
        s->elapsed += s->ignoreTimeScale ? unscaledDeltaTime : deltaTime;
        // The small allowance lets a tween start on the frame that reaches its delay even if
        // summed frame times fall just short.
        if (s->elapsed + 1e-6 < s->delay) continue;
        if (!s->started) {
            s->started = true;
            runGuarded(s->begin, "start");
            // The start callback may itself have destroyed the target or killed the tween, so both
            // are checked again before apply.
            if (targetGone(*s) || s->finished) continue;
        }
        // Time beyond the delay is not lost: with a delay of 0.5 and 0.6 elapsed, the first update
        // is already 0.1 in.
        const double local = s->elapsed - s->delay;
        bool last = false;
        float t;
        // Without a duration there is nothing to divide by: a finite tween jumps to its end now,
        // an endless one applies 1 every frame until killed.
        if (s->duration <= 0) {
            last = s->loops > 0;
            t = last ? endProgress(*s) : 1.0f;
            if (last) s->loopsDone = s->loops;
        } else {
            // Frame times are floats: allow for their rounding, which grows with the cycle count.
            const double cycles = local / s->duration;
            // At 0.9999995 cycles the allowance lifts the sum past 1, so the cycle counts as done
            // instead of needing another frame.
            int whole = static_cast<int>(std::floor(cycles + 1e-6 * std::max(1.0, cycles)));
            if (s->loops > 0 && whole >= s->loops) {
                last = true;
                // Stays on the last leg, so the yoyo test below sees its parity: with two loops,
                // leg 1 is odd and 1 turns into 0, the same end that endProgress gives.
                whole = s->loops - 1;
                t = 1;
            } else {
                // When the allowance rounded whole up, the difference is slightly negative and the
                // clamp makes it 0.
                t = static_cast<float>(std::clamp(cycles - whole, 0.0, 1.0));
            }
            // Odd legs run backwards: 1.25 cycles is leg 1 at 0.25, which becomes 0.75.
            if (s->loopType == LoopType::Yoyo && (whole % 2) == 1) t = 1 - t;
            s->loopsDone = whole;
        }
        float eased = evaluateEase(s->ease, t);
        try {
            if (s->apply) s->apply(eased);
        } catch (const std::exception& e) {
            Log::Error("Tween update failed: {0}", e.what());
            // A failing apply ends the tween without its completion, where a failing callback is
            // only logged and the tween goes on.
            s->finished = true;
            continue;
        }
        runGuarded(s->onUpdate, "update");
        // The update callback may have killed the tween or destroyed its target; then no
        // completion runs.
        if (last && !s->finished && !targetGone(*s)) complete(*s);
    }
    std::erase_if(tweens_, [](const std::shared_ptr<TweenState>& s) { return s->finished; });
}

int TweenManager::killTarget(const Object& target, bool completeIt) {
    int n = 0;
    // Completion callbacks may add tweens and so reallocate the list; the loop walks a copy, and
    // tweens added meanwhile are not killed.
    auto snapshot = tweens_;
    for (auto& s : snapshot) {
        if (!s->finished && s->hasTarget && s->target.get() == &target) {
            Tween(s).kill(completeIt);
            ++n;
        }
    }
    return n;
}

int TweenManager::killId(const std::string& id, bool completeIt) {
    int n = 0;
    auto snapshot = tweens_;
    for (auto& s : snapshot) {
        if (!s->finished && s->id == id) {
            Tween(s).kill(completeIt);
            ++n;
        }
    }
    return n;
}

void TweenManager::killAll() {
    // Handles and an advance in progress still hold these states, so clearing the list alone would
    // not stop them. No completion runs.
    for (auto& s : tweens_) s->finished = true;
    tweens_.clear();
}

std::size_t TweenManager::activeCount() const {
    // Killed tweens stay listed until the next advance, so the list's size would count too many.
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return !s->finished; }));
}

// --- makers -------------------------------------------------------------------------------

namespace {
template <class T, class Get, class Set>
Tween valueTween(Object* target, float duration, Get get, Set set, T to) {
    auto s = makeState(target, duration);
    // begin and apply are separate functions, so the start value lives in a shared cell that one
    // writes and the other reads.
    auto from = std::make_shared<T>();
    s->begin = [from, get] { *from = get(); };
    // Progress is not clamped: from 10 to 20, a curve that overshoots to 1.1 sets 21.
    s->apply = [from, set, to](float k) { set(*from + (to - *from) * k); };
    return TweenManager::current().add(std::move(s));
}
}  // namespace

Tween Tweens::move(Transform& t, const glm::vec3& to, float duration) {
    Ref<Transform> r(&t);
    return valueTween<glm::vec3>(&t, duration, [r] { return r->position(); }, [r](const glm::vec3& v) { r->position(v); }, to);
}

Tween Tweens::localMove(Transform& t, const glm::vec3& to, float duration) {
    Ref<Transform> r(&t);
    return valueTween<glm::vec3>(&t, duration, [r] { return r->localPosition(); },
                                 [r](const glm::vec3& v) { r->localPosition(v); }, to);
}

Tween Tweens::scale(Transform& t, const glm::vec3& to, float duration) {
    Ref<Transform> r(&t);
    return valueTween<glm::vec3>(&t, duration, [r] { return r->localScale(); }, [r](const glm::vec3& v) { r->localScale(v); },
                                 to);
}

namespace {
Tween rotation(Transform& t, const glm::vec3& to, float duration, bool world) {
    Ref<Transform> r(&t);
    auto s = makeState(&t, duration);
    auto from = std::make_shared<glm::quat>();
    glm::quat target = eulerToQuat(to);
    s->begin = [from, r, world] { *from = world ? r->rotation() : r->localRotation(); };
    s->apply = [from, r, target, world](float k) {
        // A quaternion and its negative are the same rotation; a negative dot product means the
        // long way round, so the target is flipped.
        glm::quat q = glm::slerp(*from, glm::dot(*from, target) < 0 ? -target : target, k);
        if (world) r->rotation(q);
        else r->localRotation(q);
    };
    return TweenManager::current().add(std::move(s));
}
}  // namespace

Tween Tweens::rotate(Transform& t, const glm::vec3& to, float duration) { return rotation(t, to, duration, true); }
Tween Tweens::localRotate(Transform& t, const glm::vec3& to, float duration) { return rotation(t, to, duration, false); }

Tween Tweens::size(RectTransform& rt, const glm::vec2& to, float duration) {
    Ref<RectTransform> r(&rt);
    return valueTween<glm::vec2>(&rt, duration, [r] { return r->sizeDelta; }, [r](const glm::vec2& v) { r->sizeDelta = v; }, to);
}

Tween Tweens::anchorPos(RectTransform& rt, const glm::vec2& to, float duration) {
    Ref<RectTransform> r(&rt);
    return valueTween<glm::vec2>(&rt, duration, [r] { return r->anchoredPosition; },
                                 [r](const glm::vec2& v) { r->anchoredPosition = v; }, to);
}

Tween Tweens::number(float from, float to, float duration, std::function<void(float)> set) {
    auto s = makeState(nullptr, duration);
    // The start is a given number, so there is no begin and nothing is read when the tween starts.
    s->apply = [from, to, set](float k) {
        if (set) set(from + (to - from) * k);
    };
    return TweenManager::current().add(std::move(s));
}

Tween Tweens::number(Object& target, float from, float to, float duration, std::function<void(float)> set) {
    auto s = makeState(&target, duration);
    s->apply = [from, to, set](float k) {
        if (set) set(from + (to - from) * k);
    };
    return TweenManager::current().add(std::move(s));
}

Tween Tweens::fade(Object& target, std::function<float()> get, std::function<void(float)> set, float to, float duration) {
    return valueTween<float>(&target, duration, std::move(get), std::move(set), to);
}

Tween Tweens::color(Object& target, std::function<Color()> get, std::function<void(const Color&)> set, const Color& to,
                    float duration) {
    auto s = makeState(&target, duration);
    auto from = std::make_shared<Color>();
    s->begin = [from, get] { *from = get(); };
    s->apply = [from, set, to](float k) { set(Color::lerp(*from, to, k)); };
    return TweenManager::current().add(std::move(s));
}

Tween Tweens::text(Object& target, std::function<void(const std::string&)> set, const std::string& text, float duration,
                   bool richText) {
    auto s = makeState(&target, duration);
    // Replaces the default curve so that characters appear at an even pace; a later ease() call
    // still overrides it.
    s->ease = Ease::Linear;
    if (richText) {
        const std::size_t shown = TextGenerator::shownLength(text);
        s->apply = [set, text, shown](float k) {
            k = std::clamp(k, 0.0f, 1.0f);
            // The allowance makes a product of 2.99995 count as 3 characters, so rounding does not
            // hold one back.
            const auto count = std::min(shown, static_cast<std::size_t>(std::floor(k * static_cast<float>(shown) + 1e-4f)));
            set(TextGenerator::revealPrefix(text, count));
        };
        return TweenManager::current().add(std::move(s));
    }
    auto ends = std::make_shared<std::vector<std::size_t>>(codePointEnds(text));
    s->apply = [set, text, ends](float k) {
        // Curves that overshoot give k below 0 or above 1: nothing or everything is shown.
        k = std::clamp(k, 0.0f, 1.0f);
        // For two code points at progress 0.5 the count is 1, and the text is cut at the first
        // code point's end, never inside one.
        std::size_t count = static_cast<std::size_t>(std::floor(k * static_cast<float>(ends->size()) + 1e-4f));
        count = std::min(count, ends->size());
        set(count == 0 ? std::string() : text.substr(0, (*ends)[count - 1]));
    };
    return TweenManager::current().add(std::move(s));
}

}  // namespace engine
