// Animators: a controller's state machine (triggers, bools, exit times, blended transitions),
// timed clip events calling operations through the registry, and keyframed clips sampled onto
// a model's nodes (linear, step, cubic spline) and blended.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/AnimationSampler.h"
#include "engine/anim/Animator.h"
#include "engine/assets/AnimatorController.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

// Receives clip events by name.
class StepCounter : public Component {
public:
    // Filled in calling order, so one comparison checks which events ran, how often and in what
    // sequence.
    std::vector<std::string> heard;
    void Step(const std::string& p) { heard.push_back("Step:" + p); }
    // Takes no parameter, unlike Step, so both shapes of operation are covered. The frame number
    // in the entry lets a test check the exact time of the event.
    void Clap() { heard.push_back("Clap@" + std::to_string(Time::frameCount())); }
};

std::shared_ptr<AnimatorController> controllerOf(const std::string& json) {
    auto c = AnimatorController::parse(json, "Bear");
    EXPECT_TRUE(c) << c.error().text();
    // A failed parse is reported but does not stop the test; the caller then gets a null
    // controller.
    return c.valueOr(nullptr);
}

// Shared by most tests here. greet goes back to idle without any condition, so it leaves at its
// end. idle to walk gives no duration and uses the default, while walk to idle has 0 and does not
// blend. The state "default" plays the clip idle, so state and clip names can differ, and the
// event Nobody names an operation that nothing offers.
const char* kBear = R"({
  "default": "idle",
  "states": [ { "name": "idle", "length": 2, "loop": true },
              { "name": "greet", "length": 1 },
              { "name": "walk", "length": 0.8, "loop": true },
              { "name": "default", "clip": "idle", "length": 2 } ],
  "triggers": ["Greet"], "bools": ["Walking"],
  "transitions": [ { "from": "idle", "to": "greet", "trigger": "Greet", "duration": 0.1 },
                   { "from": "greet", "to": "idle", "duration": 0.1 },
                   { "from": "idle", "to": "walk", "bool": "Walking" },
                   { "from": "walk", "to": "idle", "bool": "Walking", "value": false, "duration": 0 } ],
  "events": [ { "clip": "greet", "time": 0.5, "function": "Step", "parameter": "left" },
              { "clip": "walk", "time": 0.21, "function": "Clap" },
              { "clip": "greet", "time": 0.7, "function": "Nobody" } ] })";

class AnimatorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Clip events carry only a name, so the operations must be registered under these names
        // before an event can reach the component.
        TypeRegistry::instance().component<StepCounter>("TestStepCounter").operation("Step", &StepCounter::Step).operation("Clap", &StepCounter::Clap);
        model = SceneObject::create("Bear");
        animator = model->addComponent<Animator>();
        counter = model->addComponent<StepCounter>();
    }
    std::string current() const {
        auto i = animator->getCurrentAnimatorStateInfo(0);
        // Without a current state this gives an empty string, so a comparison fails cleanly
        // instead of reading through nothing.
        return i ? i->name : "";
    }
    SceneObject* model = nullptr;
    Animator* animator = nullptr;
    StepCounter* counter = nullptr;
};

TEST_F(AnimatorTest, ATriggerMovesIdleToGreetAndTheClipsEndBackToIdle) {
    animator->controller(controllerOf(kBear));
    EXPECT_EQ(current(), "idle");
    // idle is 2 s long, so the trigger arrives in the middle of it and the transition must not
    // wait for the end.
    eng().runFor(0.5);
    animator->setTrigger("Greet");
    eng().runFrame();
    EXPECT_TRUE(animator->isInTransition());
    EXPECT_EQ(current(), "idle") << "the state it leaves stays current while they blend";
    EXPECT_EQ(animator->getNextAnimatorStateInfo(0)->name, "greet");
    EXPECT_FALSE(animator->isTriggerSet("Greet")) << "the transition took the trigger";
    eng().runFrame();
    auto clips = animator->getCurrentAnimatorClipInfo(0);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clipName, "idle");
    EXPECT_LT(clips[0].weight, 1.0f);
    // Two frames of the 0.1 s blend have already run, so this carries it past its end.
    eng().runFor(0.1);
    EXPECT_FALSE(animator->isInTransition());
    EXPECT_EQ(current(), "greet");
    EXPECT_EQ(animator->getCurrentAnimatorClipInfo(0)[0].length, 1.0f);
    // greet started at 0 in the frame that took the trigger and is now 0.12 s in. 0.92 s more
    // brings it to 1.04 s, past its length of 1 s but still inside the 0.1 s blend back to idle.
    eng().runFor(0.92);
    EXPECT_EQ(animator->getNextAnimatorStateInfo(0)->name, "idle") << "leaving at its end";
    eng().runFor(0.2);
    EXPECT_EQ(current(), "idle");
    EXPECT_FALSE(animator->isInTransition());
}

TEST_F(AnimatorTest, ABoolMovesTheStateEachWayAndUnknownNamesChangeNothing) {
    animator->controller(controllerOf(kBear));
    animator->setBool("Walking", true);
    eng().runFrame();
    // Long enough to finish a blend of the default duration.
    eng().runFor(0.25);
    EXPECT_EQ(current(), "walk");
    // One second is more than the 0.8 s of walk, so this also covers a pass through the loop.
    eng().runFor(1.0);
    EXPECT_EQ(current(), "walk") << "stays while the bool holds";
    animator->setBool("Walking", false);
    eng().runFrame();
    EXPECT_EQ(current(), "idle") << "a transition of no duration switches at once";

    EXPECT_FALSE(animator->play("dance"));
    EXPECT_EQ(current(), "idle");
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "the controller Bear has no state \"dance\""));
    animator->setTrigger("Jump");
    // An unknown trigger is not remembered; otherwise it could fire later, unnoticed until then.
    EXPECT_FALSE(animator->isTriggerSet("Jump"));
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "the controller Bear has no trigger \"Jump\""));
    EXPECT_TRUE(animator->play("default"));
    EXPECT_EQ(current(), "default");
    // The state is called default but plays the clip idle, and the clip info reports the clip's
    // name.
    EXPECT_EQ(animator->getCurrentAnimatorClipInfo(0)[0].clipName, "idle");
}

TEST_F(AnimatorTest, ClipEventsCallTheirOperationOncePerPassThroughTheRegistry) {
    animator->controller(controllerOf(kBear));
    // Two states use the clip idle, but it is listed once; the order is that of first use in the
    // states.
    EXPECT_EQ(animator->clipNames(), (std::vector<std::string>{"idle", "greet", "walk"}));
    // Added last but due at 0.2 s, ahead of the controller's own event at 0.5 s, so it must run
    // first: events go by time, not by the order they were added.
    animator->addEvent({"greet", 0.2f, "Step", "right"});  // added at run time
    animator->play("greet");
    eng().runFor(1.0);
    EXPECT_EQ(counter->heard, (std::vector<std::string>{"Step:right", "Step:left"}));
    eng().runFor(1.0);
    EXPECT_EQ(counter->heard.size(), 2u) << "once: the state does not loop";
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "Animation event Nobody of clip greet has no receiver on Bear"));

    // A looping state runs its event every round, at its time.
    counter->heard.clear();
    animator->setBool("Walking", true);  // walk goes back to idle without it
    animator->play("walk");
    // Taken right after play, so the frame numbers below count from the start of walk.
    const auto start = Time::frameCount();
    eng().runFor(1.6);  // two rounds of 0.8 s
    ASSERT_EQ(counter->heard.size(), 2u);
    EXPECT_EQ(counter->heard[0], "Clap@" + std::to_string(start + 11)) << "0.21 s in: the 11th frame at 50 fps";
    // The second pass reaches the event at 0.8 + 0.21 = 1.01 s, which is 50.5 frames of 20 ms, so
    // it falls in frame 51.
    EXPECT_EQ(counter->heard[1], "Clap@" + std::to_string(start + 51)) << "and 0.8 s later";
}

TEST_F(AnimatorTest, AnEventThatTakesTheModelAwayEndsTheStepSafely) {
    class Remover : public Component {
    public:
        // This runs in the middle of the animator's own step and destroys the object the animator
        // sits on, so nothing of the model may be used once the event returns.
        void Step(const std::string&) { destroy(&sceneObject()); }
    };
    TypeRegistry::instance().component<Remover>("TestRemover").operation("Step", &Remover::Step);
    model->addComponent<Remover>();
    animator->controller(controllerOf(kBear));
    animator->play("greet");
    // Taken before the run, because the fixture's model pointer dangles afterwards and must not be
    // used again.
    Ref<SceneObject> gone(model);
    eng().runFor(1.0);
    EXPECT_FALSE(gone);
    // Further frames show that nothing left over still tries to drive the destroyed model.
    eng().runFrames(2);
}

// A model: Bear / Body / Head, with a clip that moves the head.
AnimationClip::Channel channel(std::string target, AnimationClip::Property p, AnimationClip::Interpolation i,
                               std::vector<float> times, std::vector<float> values) {
    // Values are one flat list: 3 numbers a key for translation and scale, 4 for rotation, and
    // three times that for a cubic spline, which stores two tangents with each value.
    return AnimationClip::Channel{std::move(target), p, i, std::move(times), std::move(values)};
}

TEST(AnimationSamplerTest, ChannelsInterpolateAsGltfDefines) {
    using P = AnimationClip::Property;
    using I = AnimationClip::Interpolation;
    // The keys are unevenly spaced on purpose. Time 2 is half way between the keys at 1 and 3, so
    // y is half of 4; dividing by anything but that span would give another result.
    auto lin = channel("", P::Translation, I::Linear, {0, 1, 3}, {0, 0, 0, 2, 0, 0, 2, 4, 0});
    ASSERT_TRUE(AnimationSampler::check(lin));
    EXPECT_EQ(AnimationSampler::sampleVector(lin, -1), glm::vec3(0, 0, 0)) << "held before the first key";
    EXPECT_EQ(AnimationSampler::sampleVector(lin, 0.5f), glm::vec3(1, 0, 0));
    EXPECT_EQ(AnimationSampler::sampleVector(lin, 2), glm::vec3(2, 2, 0));
    EXPECT_EQ(AnimationSampler::sampleVector(lin, 9), glm::vec3(2, 4, 0)) << "held after the last";

    auto step = channel("", P::Scale, I::Step, {0, 1}, {1, 1, 1, 3, 3, 3});
    // A step channel holds the earlier value right up to the next key and changes exactly on it.
    EXPECT_EQ(AnimationSampler::sampleVector(step, 0.99f), glm::vec3(1));
    EXPECT_EQ(AnimationSampler::sampleVector(step, 1.0f), glm::vec3(3));

    const glm::quat q90 = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // The channel stores x, y, z, w, while the glm constructor takes w first, so the components
    // are written out one by one.
    auto rot = channel("", P::Rotation, I::Linear, {0, 2}, {0, 0, 0, 1, q90.x, q90.y, q90.z, q90.w});
    glm::quat half = AnimationSampler::sampleRotation(rot, 1);
    EXPECT_NEAR(glm::degrees(glm::angle(half)), 45.0f, 1e-3f);

    // Cubic spline: in-tangent, value, out-tangent per key; with tangents of 0 it eases.
    auto cubic = channel("", P::Translation, I::CubicSpline, {0, 2},
                         {0, 0, 0, 0, 0, 0, 0, 0, 0,  /* key 0 */ 0, 0, 0, 4, 0, 0, 0, 0, 0 /* key 1 */});
    ASSERT_TRUE(AnimationSampler::check(cubic));
    EXPECT_NEAR(AnimationSampler::sampleVector(cubic, 1).x, 2.0f, 1e-5f);
    // Time 0.5 of 2 is s = 0.25, and with flat tangents the curve is 4 * (3s² - 2s³) = 4 * (0.1875
    // - 0.03125) = 0.625, well below the 1 of a straight line.
    EXPECT_NEAR(AnimationSampler::sampleVector(cubic, 0.5f).x, 4 * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);
    auto sloped = cubic;
    // Key 0 holds its in-tangent at 0 to 2, its value at 3 to 5 and its out-tangent at 6 to 8, so
    // index 6 is the x of the out-tangent.
    sloped.values[6] = 1;  // key 0's out-tangent: 1 unit a second
    // At s = 0.5 the tangent's weight s³ - 2s² + s is 0.125. Tangents are per second, so it is
    // multiplied by the 2 s between the keys: 2 + 0.25 = 2.25.
    EXPECT_NEAR(AnimationSampler::sampleVector(sloped, 1).x, 2.0f + (0.125f - 0.5f + 0.5f) * 2, 1e-5f);

    // Each entry breaks one rule of the check: at least one key, strictly rising times, the right
    // number of values for the kind of channel, finite numbers.
    struct Bad {
        AnimationClip::Channel c;
        const char* why;
    } bad[] = {
        {channel("", P::Translation, I::Linear, {}, {}), "no keys"},
        {channel("", P::Translation, I::Linear, {0, 0}, {0, 0, 0, 1, 1, 1}), "does not come after"},
        {channel("", P::Rotation, I::Linear, {0}, {0, 0, 0}), "3 values where 4 belong"},
        {channel("", P::Translation, I::CubicSpline, {0}, {0, 0, 0}), "3 values where 9 belong"},
        {channel("", P::Scale, I::Linear, {0}, {1, NAN, 1}), "not a finite number"},
    };
    for (const auto& b : bad) {
        Status st = AnimationSampler::check(b.c);
        ASSERT_FALSE(st) << b.why;
        EXPECT_NE(st.error().text().find(b.why), std::string::npos) << st.error().text();
    }
}

TEST_F(AnimatorTest, KeyframedClipsMoveTheModelsNodesAndBlendBetweenStates) {
    auto* body = SceneObject::create("Body", &model->transform());
    auto* head = SceneObject::create("Head", &body->transform());
    // This is the head's rest pose, which the clips are blended against below; y is 1 so that a
    // return to rest differs from a reset to zero.
    head->transform().localPosition({0, 1, 0});
    using P = AnimationClip::Property;
    using I = AnimationClip::Interpolation;
    auto wave = std::make_shared<AnimationClip>();
    wave->name("wave");
    wave->length = 1;
    wave->channels.push_back(channel("Body/Head", P::Translation, I::Linear, {0, 1}, {0, 1, 0, 2, 1, 0}));
    // The model has no Tail. The channel is reported and left out, and the rest of the clip still
    // plays.
    wave->channels.push_back(channel("Body/Tail", P::Translation, I::Linear, {0, 1}, {0, 0, 0, 1, 0, 0}));
    wave->channels.push_back(channel("Body/Head", P::Scale, I::Linear, {0}, {1, 2}));  // unusable: skipped
    auto nod = std::make_shared<AnimationClip>();
    nod->name("nod");
    nod->length = 2;
    nod->channels.push_back(channel("Body", P::Translation, I::Linear, {0, 2}, {0, 0, 0, 0, 0, 4}));
    // The states below name these clips and give no length, so the length comes from the clip
    // itself.
    animator->clips = {wave, nod};
    animator->controller(controllerOf(R"({ "states": [ { "name": "hello", "clip": "wave", "loop": true },
                                                       { "name": "yes", "clip": "nod" } ],
                                           "triggers": ["Nod"],
                                           "transitions": [ { "from": "hello", "to": "yes", "trigger": "Nod", "duration": 0.2 } ] })"));
    EXPECT_EQ(animator->getCurrentAnimatorClipInfo(0)[0].length, 1.0f) << "the length of the keyframed clip";
    eng().runFor(0.5);
    // Half of the 1 s clip moves x half way from 0 to 2.
    EXPECT_NEAR(head->transform().localPosition().x, 1.0f, 1e-4f);
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "Animation clip wave moves Body/Tail, which Bear does not have"));
    EXPECT_TRUE(log_.contains(LogLevel::Warning, "Animation clip wave: the channel of Body/Head is not usable"));

    animator->setTrigger("Nod");
    // The first of the 6 frames takes the trigger and starts nod at 0, so only 5 frames, or 0.1 s,
    // of the 0.2 s blend have passed. The wave clip moves on in all 6: 0.5 + 0.12 = 0.62 s, x =
    // 1.24.
    eng().runFrames(6);  // 0.1 s into the blend: half way
    EXPECT_TRUE(animator->isInTransition());
    const float waveX = 1.24f;  // the wave clip 0.62 s in ...
    EXPECT_NEAR(head->transform().localPosition().x, waveX / 2, 1e-3f) << "... half way back to its rest pose";
    // nod alone would be at 4 * 0.1 / 2 = 0.2, and the weight of one half leaves 0.1.
    EXPECT_NEAR(body->transform().localPosition().z, 0.1f, 1e-3f) << "and half way into nod, 0.1 s in";
    eng().runFrames(6);
    EXPECT_FALSE(animator->isInTransition());
    // The comparison is exact: a node that no playing clip moves is put back to its rest pose, not
    // left at the last blended value.
    EXPECT_EQ(head->transform().localPosition(), glm::vec3(0, 1, 0)) << "back at rest once no clip moves it";
    // nod is 2 s long and does not loop, so after 3 s it must stay on its last key.
    eng().runFor(3);
    EXPECT_NEAR(body->transform().localPosition().z, 4.0f, 1e-4f) << "held at the end of nod";
}

TEST_F(AnimatorTest, AControllerNamedInATemplateDrivesItsAnimatorAndGameTimeScales) {
    writeBuiltin("Anim/Bear.json", kBear);
    // The controller field is a resource path without the extension, so it finds the file written
    // just above.
    writeBuiltin("Models/Bear.json", R"({ "name": "Bear", "components": [ { "type": "Animator", "fields": { "controller": "Anim/Bear", "speed": 2 } } ] })");
    auto tpl = eng().builtin().loadTemplate("Models/Bear");
    ASSERT_TRUE(tpl);
    auto* o = tpl->instantiate();
    ASSERT_TRUE(o);
    auto* a = o->getComponent<Animator>();
    ASSERT_TRUE(a && a->controller());
    a->play("greet");
    eng().runFrames(12);
    // 12 frames of 20 ms at speed 2 are 0.48 s.
    EXPECT_NEAR(a->getCurrentAnimatorStateInfo(0)->time, 0.48f, 1e-4f) << "speed 2";
    Time::timeScale(0.5f);
    eng().runFrames(10);
    // Time scale and speed multiply: 10 frames * 0.02 * 0.5 * 2 add 0.2 s to the 0.48.
    EXPECT_NEAR(a->getCurrentAnimatorStateInfo(0)->time, 0.68f, 1e-4f) << "game time, scaled";

    // Without a controller a clip plays by name with its length.
    auto* plain = SceneObject::create("Plain")->addComponent<Animator>();
    // The clip is 0.3 s long and loops. The time scale of 0.5 still applies, so 40 frames make 0.4
    // s, which is one full round and 0.1 s.
    plain->playClip("spin", 0.3f, 0, true);
    eng().runFrames(40);  // 0.4 s of game time
    EXPECT_NEAR(plain->getCurrentAnimatorStateInfo(0)->time, 0.1f, 1e-4f);
    EXPECT_EQ(plain->getCurrentAnimatorClipInfo(0)[0].clipName, "spin");
    plain->stop();
    // After a stop there is no clip to report, so the list is empty and its first entry must not
    // be read.
    EXPECT_TRUE(plain->getCurrentAnimatorClipInfo(0).empty());
}

}  // namespace

namespace {

TEST(AnimatorControllerTimingTest, TransitionsReadTheirExitTimeAndDuration) {
    // Shared by the good and the bad documents, so the transitions are the only part that differs.
    const std::string states = R"("states": [ { "name": "a" }, { "name": "b" } ], "triggers": ["T"])";
    auto c = controllerOf("{ " + states + R"(, "transitions": [ { "from": "a", "to": "b" },
        { "from": "b", "to": "a", "trigger": "T", "exitTime": 0.5, "duration": 0 },
        { "from": "a", "to": "a", "trigger": "T" } ] })");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->transitions[0].exitTime, 1.0f) << "no condition: at the end";
    EXPECT_EQ(c->transitions[0].duration, AnimatorController::kDefaultDuration);
    EXPECT_EQ(c->transitions[1].exitTime, 0.5f);
    EXPECT_EQ(c->transitions[1].duration, 0.0f);
    // The exit time is optional, and empty here, which is not the same as an exit time of 0.
    EXPECT_FALSE(c->transitions[2].exitTime) << "a trigger alone does not wait";
    for (const auto& [bad, why] : std::vector<std::pair<std::string, std::string>>{
             {R"({ "from": "a", "to": "b", "duration": -1 })", "duration: must not be negative"},
             {R"({ "from": "a", "to": "b", "exitTime": "end" })", "exitTime"},
         }) {
        // States and trigger are valid, so the parse can fail only on the one transition under
        // test, and the message has to name the field at fault.
        auto parsed = AnimatorController::parse("{ " + states + R"(, "transitions": [ )" + bad + " ] }", "x");
        EXPECT_FALSE(parsed);
        EXPECT_NE(parsed.error().text().find(why), std::string::npos) << parsed.error().text();
    }
}

}  // namespace
