// The living boxes' four behaviours, action by action, as timed sequences: the animator's
// bools, triggers and states, the land parts shown and hidden, the narrations and effects,
// the tyrannosaur's clip events, and which actions stop which.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "app/modules/dinosaur/DisplayDinosaurBox2.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2BWL.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2ControllerFather.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2SJL.h"
#include "engine/core/Time.h"
#include "tests/app/DinosaurModuleFixture.h"

using namespace Com::Ostrel::App;
using Com::Ostrel::OstrelClientFrame::GameNode;

namespace apptest {
namespace {

class DinosaurBehaviourTest : public DinosaurModuleTest {
protected:
    // A change of a watched value: when (seconds since the action began), what, to what.
    struct Change {
        double at;
        std::string what;
        bool on;
    };

    // The living box of `key` opened in stage 2, past its behaviour's first frame.
    DisplayDinosaurBox2ControllerFather* open(const std::string& key) {
        DinosaurManager::StartID = 2;
        found(key);
        DisplayDinosaurBox2* box = box2(key);
        if (!box || !box->displayDinosaur) return nullptr;
        eng().runFrame();
        started.clear();
        return box->displayDinosaur.get();
    }
    engine::Animator* animator(DisplayDinosaurBox2ControllerFather* b) { return b->KLController(); }
    bool shown(DisplayDinosaurBox2ControllerFather* b, const std::string& part) {
        GameNode* land = b->Land();
        GameNode* p = land ? (*land)[part] : nullptr;
        return p && p->sceneObject().activeSelf();
    }
    // Starts the action now, then runs `seconds`, recording every change of the probes once a
    // frame; times are from the action's start.
    std::vector<Change> run(const std::function<void()>& action, double seconds,
                            const std::map<std::string, std::function<bool()>>& probes) {
        std::map<std::string, bool> last;
        for (const auto& [name, probe] : probes) last[name] = probe();
        start_ = engine::Time::time();
        started.clear();
        action();
        std::vector<Change> changes;
        const auto sample = [&] {
            for (const auto& [name, probe] : probes) {
                const bool now = probe();
                if (now == last[name]) continue;
                last[name] = now;
                changes.push_back({engine::Time::time() - start_, name, now});
            }
        };
        sample();
        while (engine::Time::time() - start_ < seconds - 1e-9) {
            eng().runFrame();
            sample();
        }
        return changes;
    }
    // The times (from the action's start) a clip started.
    std::vector<double> startsFromAction(const std::string& clip) const {
        std::vector<double> at = startsOf(clip);
        for (double& t : at) t -= start_;
        return at;
    }
    static std::vector<double> timesOf(const std::vector<Change>& changes, const std::string& what, bool on) {
        std::vector<double> at;
        for (const auto& c : changes) {
            if (c.what == what && c.on == on) at.push_back(c.at);
        }
        return at;
    }
    // Times within a frame; `slack` more where a wait ends on the first frame past its time
    // again and again (a loop), or where a state begins on the animation step after its bool.
    static void expectTimes(const std::vector<double>& got, const std::vector<double>& want, const std::string& what,
                            double slack = 0.0) {
        ASSERT_EQ(got.size(), want.size()) << what << ": " << ::testing::PrintToString(got);
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.021 + slack) << what << " #" << i;
    }
    std::function<bool()> boolOf(DisplayDinosaurBox2ControllerFather* b, const char* name) {
        return [this, b, name] { return animator(b) && animator(b)->getBool(name); };
    }
    std::function<bool()> partOf(DisplayDinosaurBox2ControllerFather* b, const char* name) {
        return [this, b, name] { return shown(b, name); };
    }
    std::function<bool()> stateOf(DisplayDinosaurBox2ControllerFather* b, const char* state) {
        return [this, b, state] {
            auto info = animator(b) ? animator(b)->getCurrentAnimatorStateInfo(0) : std::nullopt;
            return info && info->name == state;
        };
    }

    double start_ = 0;
};

// ---------------------------------------------------------------- JL and WL

TEST_F(DinosaurBehaviourTest, TheStegosaurusEatsFromItsTreeForItsNarration) {
    auto* b = open("stego");
    ASSERT_NE(b, nullptr);
    animator(b)->setBool("walk", true);
    const auto changes = run([b] { b->AnimActionEat(); }, 6.0,
                             {{"walk", boolOf(b, "walk")}, {"eat", boolOf(b, "eat")}, {"Tree", partOf(b, "Tree")}});
    expectTimes(timesOf(changes, "walk", false), {0.0}, "walk cleared first");
    expectTimes(timesOf(changes, "Tree", true), {0.0}, "the tree");
    expectTimes(timesOf(changes, "eat", true), {1.4}, "eating from 1.4 s");
    expectTimes(timesOf(changes, "eat", false), {5.0}, "to the narration's end (5 s)");
    expectTimes(timesOf(changes, "Tree", false), {5.0}, "the tree away");
    EXPECT_EQ(playing(audio().VoiceOverAudio), "");
    expectTimes(startsFromAction("Audio_JL_EatIntro"), {0.0}, "its narration");
}

// A narration shorter than the 1.4 s before eating: the wait after it is negative and ends on
// the next frame, so "eat" is on for one frame (the brachiosaurus's 1 s narration).
TEST_F(DinosaurBehaviourTest, ANarrationShorterThanTheWaitLeavesEatOnForOneFrame) {
    auto* b = open("brachio");
    ASSERT_NE(b, nullptr);
    const auto changes = run([b] { b->AnimActionEat(); }, 2.0, {{"eat", boolOf(b, "eat")}});
    expectTimes(timesOf(changes, "eat", true), {1.4}, "on");
    expectTimes(timesOf(changes, "eat", false), {1.42}, "off one frame later");
}

TEST_F(DinosaurBehaviourTest, TheStegosaurusWalksUntilTheNextActionStopsItsSteps) {
    auto* b = open("stego");
    ASSERT_NE(b, nullptr);
    auto changes = run([b] { b->AnimActionWalk(); }, 3.5,
                       {{"walk", boolOf(b, "walk")}, {"Plant", partOf(b, "Plant")}, {"Tree", partOf(b, "Tree")}});
    expectTimes(timesOf(changes, "walk", true), {0.0}, "walking");
    expectTimes(startsFromAction("Effect_JL_Walk"), {0.0, 1.0, 2.0, 3.0}, "a step every second, past the narration (3 s)", 0.06);
    EXPECT_TRUE(animator(b)->getBool("walk")) << "still walking after its narration";
    // Eating stops the steps at once and clears "walk".
    changes = run([b] { b->AnimActionEat(); }, 2.0, {{"walk", boolOf(b, "walk")}});
    expectTimes(timesOf(changes, "walk", false), {0.0}, "walk cleared");
    EXPECT_TRUE(startsFromAction("Effect_JL_Walk").empty()) << "no more steps";
    // Its environment: both bools off, the plant.
    changes = run([b] { b->AnimActionEnvironment(); }, 0.5, {{"Plant", partOf(b, "Plant")}, {"eat", boolOf(b, "eat")}});
    EXPECT_TRUE(shown(b, "Plant"));
    EXPECT_FALSE(animator(b)->getBool("eat"));
    expectTimes(startsFromAction("Audio_JL_EnvirIntro"), {0.0}, "its narration");
    b->AnimActionEnemy();  // nothing at all
    EXPECT_TRUE(shown(b, "Plant"));
}

TEST_F(DinosaurBehaviourTest, TheBrachiosaurusShowsItsYoungWalkingOrResting) {
    auto* b = open("brachio");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(shown(b, "WLsmallIdle"));
    auto changes = run([b] { b->AnimActionWalk(); }, 6.0, {{"WLsmallWalk", partOf(b, "WLsmallWalk")}, {"WLsmallIdle", partOf(b, "WLsmallIdle")}});
    EXPECT_TRUE(shown(b, "WLsmallWalk"));
    EXPECT_FALSE(shown(b, "WLsmallIdle"));
    expectTimes(startsFromAction("Effect_WL_Walk"), {0.0, 2.7, 5.4}, "a step every 2.7 s", 0.03);
    expectTimes(startsFromAction("Audio_WL_WalkIntro"), {0.0}, "its own narration");
    changes = run([b] { b->AnimActionEnvironment(); }, 0.1, {{"Plant", partOf(b, "Plant")}});
    EXPECT_TRUE(shown(b, "WLsmallIdle"));
    EXPECT_FALSE(shown(b, "WLsmallWalk"));
    EXPECT_TRUE(shown(b, "Plant"));
    expectTimes(startsFromAction("Audio_WL_EnvirIntro"), {0.0}, "its own narration");
}

// ---------------------------------------------------------------- SJL

TEST_F(DinosaurBehaviourTest, TheTriceratopsFightsTheTyrannosaurOnItsSecondLandThenComesBack) {
    auto* b = dynamic_cast<DisplayDinosaurBox2SJL*>(open("tricera"));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->BWL_Hit && b->SJLHit);
    engine::Animator* bwl = b->BWL_Hit->sceneObject().getComponent<engine::Animator>();
    engine::Animator* sjl = b->SJLHit->sceneObject().getComponent<engine::Animator>();
    ASSERT_TRUE(bwl && sjl);
    std::vector<std::string> captions;
    const auto token = Com::Ostrel::WebARLogicFrame::AudioAnimatorController::CaptionShown.add(
        [&](const std::string& text, float) { captions.push_back(text); });
    const auto changes = run([b] { b->AnimActionEnemy(); }, 12.0,
                             {{"Land1", partOf(b, "Land1")},
                              {"Land2", partOf(b, "Land2")},
                              {"model", [b] { return b->model()->sceneObject().activeSelf(); }},
                              {"BWL_Hit", [b] { return b->BWL_Hit->sceneObject().activeSelf(); }},
                              {"start", [bwl] { return bwl->isTriggerSet("start"); }},
                              {"hit", [bwl] { return bwl->isTriggerSet("hit"); }},
                              {"hited", [sjl] { return sjl->isTriggerSet("hited"); }},
                              {"end", [bwl] { return bwl->isTriggerSet("end"); }}});
    Com::Ostrel::WebARLogicFrame::AudioAnimatorController::CaptionShown.remove(token);
    expectTimes(timesOf(changes, "Land2", true), {0.0}, "land 2");
    expectTimes(timesOf(changes, "Land1", false), {0.0}, "land 1 away");
    expectTimes(timesOf(changes, "model", false), {0.0}, "the triceratops hidden");
    expectTimes(timesOf(changes, "start", true), {0.0}, "the tyrannosaur starts");
    expectTimes(timesOf(changes, "hit", true), {7.2}, "it hits");
    expectTimes(timesOf(changes, "hited", true), {7.8}, "the triceratops is hit");
    expectTimes(timesOf(changes, "end", true), {9.3}, "it ends");
    expectTimes(timesOf(changes, "BWL_Hit", false), {11.8}, "the tyrannosaur leaves");
    expectTimes(startsFromAction("Effect_BWL_Growl"), {0.0}, "the growl");
    expectTimes(startsFromAction("Effect_SJL_Hit"), {7.2}, "the hit");
    expectTimes(startsFromAction("Effect_SJL_Attack"), {8.8}, "the attack");
    EXPECT_EQ(captions, (std::vector<std::string>{"#Dinosaur_SJL_EnemyIntro"})) << "a text the text tables do not hold reads as it stands";
    EXPECT_TRUE(shown(b, "Land2")) << "land 2 stays until an action brings land 1 back";
    // Eating brings land 1 and the triceratops back, without touching "walk".
    animator(b)->setBool("walk", true);
    run([b] { b->AnimActionEat(); }, 0.1, {});
    EXPECT_TRUE(shown(b, "Land1"));
    EXPECT_FALSE(shown(b, "Land2"));
    EXPECT_TRUE(b->model()->sceneObject().activeSelf());
    EXPECT_TRUE(animator(b)->getBool("walk"));
    EXPECT_TRUE(b->Tree && b->Tree->sceneObject().activeSelf());
    // The environment's task ends after one frame; walking does nothing.
    run([b] { b->AnimActionEnvironment(); }, 0.1, {});
    EXPECT_TRUE(b->Plant->sceneObject().activeSelf());
    b->AnimActionWalk();
    EXPECT_TRUE(shown(b, "Land1"));
}

// ---------------------------------------------------------------- BWL

TEST_F(DinosaurBehaviourTest, TheTyrannosaurEatsItsMeatAndASecondPressStartsOver) {
    auto* b = dynamic_cast<DisplayDinosaurBox2BWL*>(open("tyranno"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(shown(b, "plant"));
    const auto probes = std::map<std::string, std::function<bool()>>{
        {"meat", partOf(b, "meat")}, {"plant", partOf(b, "plant")}, {"eating", stateOf(b, "eating")}};
    auto changes = run([b] { b->AnimActionEat(); }, 1.0, probes);
    expectTimes(timesOf(changes, "plant", false), {0.0}, "the plant away");
    expectTimes(timesOf(changes, "meat", true), {0.0}, "the meat");
    EXPECT_TRUE(b->eat.running());
    expectTimes(startsFromAction("Audio_BWL_EatIntro"), {0.0}, "its narration");
    // Pressed again a second later: the first eat stops; the new one starts from hiding the meat.
    changes = run([b] { b->AnimActionEat(); }, 11.0, probes);
    expectTimes(timesOf(changes, "eating", true), {2.0}, "\"eat\" 2 s after this press");
    expectTimes(timesOf(changes, "meat", false), {9.2}, "the meat gone 7.2 s after that");
    EXPECT_FALSE(b->eat.running());
    expectTimes(startsFromAction("Effect_BWL_Eat"), {2.75, 4.08, 5.95}, "the bites of the eating clip", 0.03);
}

TEST_F(DinosaurBehaviourTest, TheTyrannosaurWalksForTwelveAndAHalfSecondsWithItsFootsteps) {
    auto* b = dynamic_cast<DisplayDinosaurBox2BWL*>(open("tyranno"));
    ASSERT_NE(b, nullptr);
    const auto changes = run([b] { b->AnimActionWalk(); }, 13.0, {{"walk", boolOf(b, "walk")}, {"walking", stateOf(b, "walking")}});
    expectTimes(timesOf(changes, "walk", true), {0.0}, "walking");
    expectTimes(timesOf(changes, "walk", false), {12.5}, "for 12.5 s");
    // The walking clip (4.5 s, looping) sounds its steps at 1, 2, 3 and 4 s of every round.
    expectTimes(startsFromAction("Effect_BWL_Walk"), {1, 2, 3, 4, 5.5, 6.5, 7.5, 8.5, 10, 11, 12}, "footsteps", 0.03);
    // Its environment stops everything: the meat away, "walk" off, the plant shown again.
    b->AnimActionWalk();
    eng().runFor(0.5);
    run([b] { b->AnimActionEnvironment(); }, 0.2, {});
    EXPECT_FALSE(b->walk.running());
    EXPECT_FALSE(animator(b)->getBool("walk"));
    EXPECT_TRUE(shown(b, "plant"));
    EXPECT_FALSE(shown(b, "meat"));
    expectTimes(startsFromAction("Audio_BWL_EnvirIntro"), {0.0}, "its narration");
    b->AnimActionEnemy();  // nothing
}

}  // namespace
}  // namespace apptest
