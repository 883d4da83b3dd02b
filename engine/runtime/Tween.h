#pragma once
// Tweens: a value driven from its start to an end over a duration with an easing curve.
//
//   engine::Tweens::scale(panel.transform(), {0, 0, 0}, 0.3f)
//       .ease(engine::Ease::OutBack)
//       .onComplete([this] { ... });
//
// Start values are taken when the tween starts (after its delay). Tweens advance with game
// time once a frame after the frame's tasks. A tween whose target is destroyed ends
// silently: no further updates and no completion callback. kill() ends one at once
// (kill(true) jumps to the end and completes it).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/runtime/Easing.h"

namespace engine {

class Transform;
class RectTransform;

enum class LoopType { Restart, Yoyo };

struct TweenState {
    Ref<Object> target;
    bool hasTarget = false;
    float duration = 0;
    float delay = 0;
    double elapsed = 0;  // time since the tween began, delay included (double: no drift over long runs)
    Ease ease = Ease::OutQuad;
    int loops = 1;      // -1: forever
    int loopsDone = 0;
    LoopType loopType = LoopType::Restart;
    bool ignoreTimeScale = false;
    bool started = false;
    bool finished = false;  // completed or killed
    bool completed = false;
    std::function<void()> begin;           // captures start values
    std::function<void(float)> apply;      // eased progress 0..1
    std::function<void()> onComplete;
    std::function<void()> onUpdate;
    std::string id;
};

class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<TweenState> s) : state_(std::move(s)) {}

    Tween& ease(Ease e);
    Tween& delay(float seconds);
    Tween& loops(int count, LoopType type = LoopType::Restart);
    Tween& onComplete(std::function<void()> fn);
    Tween& onUpdate(std::function<void()> fn);
    Tween& ignoreTimeScale(bool value = true);
    Tween& id(std::string value);

    // Ends the tween now; with `complete`, it first jumps to its end and runs its completion.
    void kill(bool complete = false);
    bool isActive() const { return state_ && !state_->finished; }
    bool isComplete() const { return state_ && state_->completed; }
    float elapsed() const { return state_ ? static_cast<float>(state_->elapsed) : 0; }
    float duration() const { return state_ ? state_->duration : 0; }
    const std::shared_ptr<TweenState>& state() const { return state_; }

private:
    std::shared_ptr<TweenState> state_;
};

// Drives every running tween; one belongs to the engine.
class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    static TweenManager& current();
    static bool hasCurrent();
    static void setCurrent(TweenManager* manager);

    Tween add(std::shared_ptr<TweenState> state);
    // Frame phase: advances every tween by the frame's time.
    void advance(float deltaTime, float unscaledDeltaTime);
    // Kills every tween on `target` (with `complete`, completing them).
    int killTarget(const Object& target, bool complete = false);
    int killId(const std::string& id, bool complete = false);
    void killAll();
    std::size_t activeCount() const;

private:
    std::vector<std::shared_ptr<TweenState>> tweens_;
};

// The tween makers.
class Tweens {
public:
    static Tween move(Transform& t, const glm::vec3& to, float duration);
    static Tween localMove(Transform& t, const glm::vec3& to, float duration);
    static Tween scale(Transform& t, const glm::vec3& to, float duration);
    // World rotation to Euler degrees `to`, the shortest way.
    static Tween rotate(Transform& t, const glm::vec3& to, float duration);
    static Tween localRotate(Transform& t, const glm::vec3& to, float duration);
    // Size of a layout rectangle (its sizeDelta) and its anchored position.
    static Tween size(RectTransform& r, const glm::vec2& to, float duration);
    static Tween anchorPos(RectTransform& r, const glm::vec2& to, float duration);
    // A plain number from `from` to `to`; with a target it ends when the target goes.
    static Tween number(float from, float to, float duration, std::function<void(float)> set);
    static Tween number(Object& target, float from, float to, float duration, std::function<void(float)> set);
    // A value read and written through accessors on `target` (alpha of a fade group or a
    // graphic, a colour of a graphic or material).
    static Tween fade(Object& target, std::function<float()> get, std::function<void(float)> set, float to, float duration);
    static Tween color(Object& target, std::function<Color()> get, std::function<void(const Color&)> set, const Color& to,
                       float duration);
    // Typewriter: reveals `text` one character (UTF-8 code point) after another. With
    // `richText`, its tags (TextGenerator's) are no characters: each step shows one more
    // character that the text shows, with the tags before it and the open ones closed.
    static Tween text(Object& target, std::function<void(const std::string&)> set, const std::string& text, float duration,
                      bool richText = false);
};

}  // namespace engine
