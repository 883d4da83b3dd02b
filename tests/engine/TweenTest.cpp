// Tweens driven by the frame loop on virtual time (50 frames a second, 0.02 s each), and
// the easing curves they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/runtime/Easing.h"
#include "engine/core/Time.h"
#include "engine/runtime/Tween.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

// A linear tween from 0 to 1 over one second moves 0.02 per frame, twenty times this tolerance, so
// a tween that runs one frame early or late still fails the checks.
constexpr float kTol = 1e-3f;

// Something with a fade value, a colour and a number, as a graphic would have.
class Graphic : public Component {
public:
    float alpha = 1;
    Color color = Color::white();
    float number = 0;
};

// Destroys `victim` from its onFrame at frame `atFrame`, before the tweens of that frame.
class Destroyer : public Component {
public:
    SceneObject* victim = nullptr;
    std::uint64_t atFrame = 0;

protected:
    void onFrame() override {
        // The frame number is compared for equality, so destroy() is called in one frame only,
        // although `victim` is never reset and no longer points to a live object afterwards.
        if (victim && Time::frameCount() == atFrame) destroy(victim);
    }
};

class TweenTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        makeObjects();
    }
    // A box (under a parent at x = 10) with a graphic, and a panel with a layout rectangle.
    void makeObjects() {
        parent = SceneObject::create("Parent");
        parent->transform().localPosition({10, 0, 0});
        box = SceneObject::create("Box", &parent->transform());
        graphic = box->addComponent<Graphic>();
        panel = SceneObject::createUI("Panel");
        rect = panel->rectTransform();
    }
    // Local position, so the parent's offset of 10 does not show up in the expected values.
    float x() const { return box->transform().localPosition().x; }

    SceneObject* parent = nullptr;
    SceneObject* box = nullptr;
    Graphic* graphic = nullptr;
    SceneObject* panel = nullptr;
    RectTransform* rect = nullptr;
    // Counts onComplete calls. The callbacks capture it by reference through the fixture, so a
    // test that loops over cases has to set it back to 0 for each one.
    int completions = 0;
};

// Pads with zeros so that every maker's value can go through the same four-component comparison;
// the unused components compare 0 with 0.
glm::vec4 v4(const glm::vec3& v) { return {v, 0}; }
glm::vec4 v4(const glm::vec2& v) { return {v, 0, 0}; }

void expectNear(const glm::vec4& actual, const glm::vec4& expected, const char* when) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], kTol) << when << ", component " << i;
}

// Each case makes a tween, then changes the target, and only then runs frames, so a start value
// read when the tween was made would show. After the local move the box is left at (5, 6, 7),
// world x 15. The world move has to begin at 11 all the same, because setStart puts the box at
// local x 1 under a parent at x 10.
TEST_F(TweenTest, EveryMakerStartsFromTheValueAtItsStartAndCompletesOnceAtTheEnd) {
    struct Case {
        const char* name;
        std::function<Tween()> make;          // 1 s, to `to`
        std::function<void()> setStart;       // runs after the tween is made, before frame 1
        std::function<glm::vec4()> read;
        glm::vec4 from, to;
    };
    Transform& t = box->transform();
    const std::vector<Case> cases = {
        {"localMove", [&] { return Tweens::localMove(t, {5, 6, 7}, 1); }, [&] { t.localPosition({1, 2, 3}); },
         [&] { return v4(t.localPosition()); }, {1, 2, 3, 0}, {5, 6, 7, 0}},
        {"move (world)", [&] { return Tweens::move(t, {21, 2, 3}, 1); }, [&] { t.localPosition({1, 2, 3}); },
         [&] { return v4(t.position()); }, {11, 2, 3, 0}, {21, 2, 3, 0}},
        {"scale", [&] { return Tweens::scale(t, {3, 3, 1}, 1); }, [&] { t.localScale({1, 2, 1}); },
         [&] { return v4(t.localScale()); }, {1, 2, 1, 0}, {3, 3, 1, 0}},
        {"size", [&] { return Tweens::size(*rect, {300, 50}, 1); }, [&] { rect->sizeDelta = {100, 150}; },
         [&] { return v4(rect->sizeDelta); }, {100, 150, 0, 0}, {300, 50, 0, 0}},
        {"anchorPos", [&] { return Tweens::anchorPos(*rect, {-40, 80}, 1); }, [&] { rect->anchoredPosition = {20, 0}; },
         [&] { return v4(rect->anchoredPosition); }, {20, 0, 0, 0}, {-40, 80, 0, 0}},
        {"number", [&] { return Tweens::number(*graphic, -2, 6, 1, [&](float v) { graphic->number = v; }); },
         [] {}, [&] { return glm::vec4(graphic->number, 0, 0, 0); }, {-2, 0, 0, 0}, {6, 0, 0, 0}},
        {"fade",
         [&] {
             return Tweens::fade(*graphic, [&] { return graphic->alpha; }, [&](float a) { graphic->alpha = a; }, 0, 1);
         },
         [&] { graphic->alpha = 0.8f; }, [&] { return glm::vec4(graphic->alpha, 0, 0, 0); }, {0.8f, 0, 0, 0},
         {0, 0, 0, 0}},
        {"color",
         [&] {
             return Tweens::color(
                 *graphic, [&] { return graphic->color; }, [&](const Color& c) { graphic->color = c; },
                 Color(0, 1, 0.5f, 0), 1);
         },
         [&] { graphic->color = Color(1, 0, 0.5f, 1); }, [&] { return graphic->color.toVec4(); }, {1, 0, 0.5f, 1},
         {0, 1, 0.5f, 0}},
    };
    // With 0.02 s frames a one-second tween takes 50 frames, sampled here after frames 1, 25, 49,
    // 50 and 60. For the local move x goes from 1 to 5, so it reads 1.08 after the first frame, 3
    // half way and 5 at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completions = 0;
        Tween tw = c.make().ease(Ease::Linear).onComplete([&] { ++completions; });
        // Has to come after make() and before the first frame, since this order is what shows that
        // the start is read late. The number tween gets its start as an argument and so has
        // nothing to set here.
        c.setStart();
        eng().runFrames(1);
        expectNear(c.read(), c.from + (c.to - c.from) * 0.02f, "after the first frame");
        eng().runFrames(24);
        expectNear(c.read(), (c.from + c.to) * 0.5f, "half way");
        EXPECT_TRUE(tw.isActive());
        // This is frame 49, one short of the end, which pins completion to frame 50 exactly.
        eng().runFrames(24);
        EXPECT_EQ(completions, 0);
        eng().runFrames(1);
        expectNear(c.read(), c.to, "at the end");
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(tw.isComplete());
        EXPECT_FALSE(tw.isActive());
        // Frames past the end must neither call onComplete again nor move the value.
        eng().runFrames(10);
        EXPECT_EQ(completions, 1);
        expectNear(c.read(), c.to, "after the end");
    }
    // Finished tweens have to leave the manager; handles such as `tw` do not keep them counted.
    EXPECT_EQ(eng().tweens().activeCount(), 0u);
}

TEST_F(TweenTest, DelayedTweenLeavesItsTargetAloneAndTakesItsStartWhenTheDelayEnds) {
    int updates = 0;
    Tweens::localMove(box->transform(), {10, 0, 0}, 1).delay(0.2f).ease(Ease::Linear).onUpdate([&] { ++updates; });
    eng().runFrames(5);
    box->transform().localPosition({2, 0, 0});
    eng().runFrames(4);
    EXPECT_EQ(updates, 0);
    EXPECT_NEAR(x(), 2, kTol);
    eng().runFrames(1);  // 0.2 s: starts at progress 0 from where the box is now
    EXPECT_EQ(updates, 1);
    EXPECT_NEAR(x(), 2, kTol);
    eng().runFrames(25);
    EXPECT_NEAR(x(), 6, kTol);
}

TEST_F(TweenTest, TimeScaleSlowsGameTimeTweensOnly) {
    Time::timeScale(0.5f);
    float scaled = 0, unscaled = 0;
    Tweens::number(0, 1, 1, [&](float v) { scaled = v; }).ease(Ease::Linear);
    Tweens::number(0, 1, 1, [&](float v) { unscaled = v; }).ease(Ease::Linear).ignoreTimeScale();
    // 25 frames are 0.5 s of unscaled time but 0.25 s of game time at a scale of 0.5, hence the
    // two different values from tweens that are otherwise alike.
    eng().runFrames(25);
    EXPECT_NEAR(scaled, 0.25f, kTol);
    EXPECT_NEAR(unscaled, 0.5f, kTol);
}

// Two tweens hang on the box in different ways, one through its Graphic component and one through
// its transform. Both have to end without completing, whether the box goes directly or along with
// its parent.
TEST_F(TweenTest, TweenOnADestroyedTargetEndsSilently) {
    struct Case {
        const char* name;
        float delay;
        bool destroyParent;  // else the box itself
    };
    const std::vector<Case> cases = {
        {"box destroyed while running", 0, false},
        {"parent destroyed while running", 0, true},
        {"box destroyed during the delay", 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeObjects();
        const std::uint64_t start = Time::frameCount();
        auto* killer = SceneObject::create("Killer")->addComponent<Destroyer>();
        killer->victim = c.destroyParent ? parent : box;
        // The first frame run below is start + 1, so the destruction falls in the tenth. In the
        // delayed case that is well inside the delay of 25 frames.
        killer->atFrame = start + 10;
        std::uint64_t lastSet = 0, lastUpdate = 0;
        completions = 0;
        Tween num = Tweens::number(*graphic, 0, 1, 1, [&](float) { lastSet = Time::frameCount(); })
                        .delay(c.delay)
                        .onComplete([&] { ++completions; });
        Tween mv = Tweens::localMove(box->transform(), {5, 0, 0}, 1)
                       .delay(c.delay)
                       .onUpdate([&] { lastUpdate = Time::frameCount(); })
                       .onComplete([&] { ++completions; });
        // 100 frames are 2 s, longer than the longest delay plus duration of 1.5 s, so a tween
        // that wrongly survived would have completed and been counted.
        eng().runFrames(100);
        // The target goes before the tweens of frame start + 10 advance, so the last write is in
        // start + 9. A tween destroyed during its delay never writes, and its recorded frame stays
        // at the initial 0.
        const std::uint64_t expectedLast = c.delay > 0 ? 0 : start + 9;
        EXPECT_EQ(lastSet, expectedLast);
        EXPECT_EQ(lastUpdate, expectedLast);
        EXPECT_EQ(completions, 0);
        EXPECT_FALSE(num.isActive());
        EXPECT_FALSE(mv.isActive());
        EXPECT_EQ(eng().tweens().activeCount(), 0u);
        mv.kill(true);  // on a dead target: nothing happens
        EXPECT_EQ(completions, 0);
    }
}

// The delay ends at frame 5 with progress 0, so after frame 30 the tween has run 25 of its 50
// frames and x is 5. A plain kill leaves x there. A kill with completion goes to the end value and
// calls onComplete once, even if the delay was still running.
TEST_F(TweenTest, KillStopsAndKillWithCompletionJumpsToTheEnd) {
    struct Case {
        const char* name;
        int killFrame;  // frame after which it is killed (the tween has a 0.1 s delay: 5 frames)
        std::function<void(Tween&)> kill;
        // Expected x right after the kill, which must still hold 60 frames later.
        float xAfter;
        int completions;
        // Makes the tween play two yoyo loops, whose end value is the start, so kill(true) must
        // give 0 and not 10. The default lets the other rows leave it out.
        bool yoyoThereAndBack = false;
    };
    // The inner lambda copies `complete`, because it runs long after the outer call and its
    // parameter are gone.
    auto byHandle = [](bool complete) { return [complete](Tween& tw) { tw.kill(complete); }; };
    const std::vector<Case> cases = {
        {"kill while running", 30, byHandle(false), 5, 0},
        {"kill(true) while running", 30, byHandle(true), 10, 1},
        {"kill during the delay", 3, byHandle(false), 0, 0},
        {"kill(true) during the delay", 3, byHandle(true), 10, 1},
        {"kill(true) twice", 30, [](Tween& tw) { tw.kill(true); tw.kill(true); }, 10, 1},
        {"killTarget with completion", 30,
         [this](Tween&) { EXPECT_EQ(eng().tweens().killTarget(box->transform(), true), 1); }, 10, 1},
        {"killId", 30, [this](Tween&) { EXPECT_EQ(eng().tweens().killId("slide"), 1); }, 5, 0},
        {"kill(true) of a there-and-back yoyo ends where it began", 30, byHandle(true), 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one box, and the one before may have left it at 5 or 10.
        box->transform().localPosition({0, 0, 0});
        completions = 0;
        Tween tw = Tweens::localMove(box->transform(), {10, 0, 0}, 1)
                       .delay(0.1f)
                       .ease(Ease::Linear)
                       .id("slide")
                       .onComplete([&] { ++completions; });
        if (c.yoyoThereAndBack) tw.loops(2, LoopType::Yoyo);
        Tweens::number(0, 1, 1, [](float) {}).id("other");  // never touched by the kill
        eng().runFrames(c.killFrame);
        c.kill(tw);
        EXPECT_FALSE(tw.isActive());
        EXPECT_NEAR(x(), c.xAfter, kTol);
        EXPECT_EQ(completions, c.completions);
        // The tween with id "other" needs 50 frames, so it ends by itself within these 60
        // whichever kill frame the case used. Anything still active afterwards would be the tween
        // that was killed.
        eng().runFrames(60);
        EXPECT_NEAR(x(), c.xAfter, kTol) << "no update after the kill";
        EXPECT_EQ(completions, c.completions);
        EXPECT_EQ(eng().tweens().activeCount(), 0u) << "the other tween ran out by itself";
    }
}

// One loop takes 25 frames. Frame 40 is 15 frames into the second loop, so restarting gives 6 and
// yoyo, on its way back, gives 10 - 6 = 4. An even number of yoyo loops ends at 0, an odd number
// at 10.
TEST_F(TweenTest, LoopsRestartOrGoBackAndForth) {
    // 0 -> 10 over 0.5 s, linear; samples (frame, x, completed).
    struct Sample {
        int frame;
        float x;
        bool completed;
    };
    struct Case {
        const char* name;
        int loops;
        LoopType type;
        std::vector<Sample> samples;
    };
    const std::vector<Case> cases = {
        {"restart twice", 2, LoopType::Restart, {{10, 4, false}, {40, 6, false}, {50, 10, true}, {60, 10, true}}},
        {"yoyo twice", 2, LoopType::Yoyo, {{10, 4, false}, {40, 4, false}, {50, 0, true}, {60, 0, true}}},
        {"yoyo three times", 3, LoopType::Yoyo, {{40, 4, false}, {60, 4, false}, {75, 10, true}}},
        {"restart forever", -1, LoopType::Restart, {{40, 6, false}, {510, 4, false}, {1010, 4, false}}},
        {"yoyo forever", -1, LoopType::Yoyo, {{40, 4, false}, {535, 6, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The endless tweens are not killed between cases and go on writing to their own box, so
        // each case needs a new one.
        makeObjects();
        completions = 0;
        Tween tw = Tweens::localMove(box->transform(), {10, 0, 0}, 0.5f)
                       .ease(Ease::Linear)
                       .loops(c.loops, c.type)
                       .onComplete([&] { ++completions; });
        box->transform().localPosition({0, 0, 0});
        int frame = 0;
        for (const auto& s : c.samples) {
            // Sample frames count from the start of the case, while runFrames takes a number of
            // further frames, so only the difference is run.
            eng().runFrames(s.frame - frame);
            frame = s.frame;
            EXPECT_NEAR(x(), s.x, 1e-2f) << "frame " << s.frame;
            EXPECT_EQ(completions, s.completed ? 1 : 0) << "frame " << s.frame;
        }
    }
}

TEST_F(TweenTest, RotationTakesTheShortestWay) {
    // From 350 degrees about Y to 10 degrees: through 0, never near 180.
    struct Case {
        const char* name;
        bool world;
    };
    for (const auto& c : {Case{"localRotate", false}, Case{"rotate (world)", true}}) {
        SCOPED_TRACE(c.name);
        makeObjects();
        Transform& t = box->transform();
        auto current = [&] { return c.world ? t.rotation() : t.localRotation(); };
        if (c.world) {
            parent->transform().localRotation(eulerToQuat({0, 30, 0}));
            t.localRotation(eulerToQuat({0, -40, 0}));  // world: 350
        } else {
            parent->transform().localRotation(eulerToQuat({0, 200, 0}));  // must not matter
            t.localRotation(eulerToQuat({0, 350, 0}));
        }
        // Angle of the rotation between a and b. A quaternion and its negative are the same
        // rotation, hence the absolute value. The cap at 1 matters because rounding can push the
        // dot product slightly above it, where acos returns NaN. Near 1 the result is coarse: one
        // float step below gives about 0.04 degrees, which the 0.1 degree limits below allow for.
        auto angleTo = [](const glm::quat& a, const glm::quat& b) {
            return glm::degrees(2 * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
        };
        // The identity rotation; glm's constructor takes w first.
        const glm::quat zero(1, 0, 0, 0);
        (c.world ? Tweens::rotate(t, {0, 10, 0}, 1) : Tweens::localRotate(t, {0, 10, 0}, 1)).ease(Ease::Linear);
        float widest = 0;
        for (int frame = 1; frame <= 50; ++frame) {
            eng().runFrames(1);
            // Measured in every frame, since the long way round has the same start and end and
            // differs only in between, where it would come near 180 degrees.
            widest = std::max(widest, angleTo(current(), zero));
            if (frame == 25) {
                EXPECT_LT(angleTo(current(), zero), 0.1f) << "half way is 0 degrees";
            }
        }
        EXPECT_LT(widest, 10.1f);
        EXPECT_LT(angleTo(current(), eulerToQuat({0, 10, 0})), 0.1f);
    }
}

// True if s is a prefix of full that ends between two UTF-8 code points. Continuation bytes have
// the form 10xxxxxx, so the cut is bad when the byte after it matches that. For "你" (E4 BD A0),
// cutting after E4 leaves BD next, and BD & C0 is 80. An s longer than full already fails the
// comparison, which keeps the index in range.
bool isBoundaryPrefix(const std::string& s, const std::string& full) {
    if (full.compare(0, s.size(), s) != 0) return false;
    return s.size() == full.size() || (static_cast<unsigned char>(full[s.size()]) & 0xC0) != 0x80;
}

TEST_F(TweenTest, TypewriterRevealsWholeCodePointsOneAfterAnother) {
    const std::string text = "你好呀";
    std::vector<std::string> shown;
    completions = 0;
    Tweens::text(*graphic, [&](const std::string& s) {
        // Keeps only changes, so the list holds the steps in order however many frames each one
        // lasts. A step back to a shorter text would still appear as an extra entry.
        if (shown.empty() || shown.back() != s) shown.push_back(s);
    }, text, 0.3f).onComplete([&] { ++completions; });
    eng().runFrames(20);
    EXPECT_EQ(shown, (std::vector<std::string>{"", "你", "你好", "你好呀"}));
    EXPECT_EQ(completions, 1);
}

// InBack drops below 0 and OutBack and OutElastic rise above 1, so the number of characters due
// can fall outside the text or shrink between frames. Each string shown must still be a
// whole-character prefix.
TEST_F(TweenTest, TypewriterNeverSplitsACharacterWhateverTheCurve) {
    const std::string text = "a你😀é!";  // 1-, 3-, 4- and 2-byte code points
    for (Ease e : {Ease::Linear, Ease::InBack, Ease::OutBack, Ease::OutElastic, Ease::InOutBounce}) {
        SCOPED_TRACE(static_cast<int>(e));
        std::vector<std::string> shown;
        std::vector<float> progress;
        const auto start = Time::frameCount();
        Tweens::text(*graphic, [&](const std::string& s) {
            shown.push_back(s);
            // Works out the eased progress of this frame separately from the tween: 0.5 s is 25
            // frames, and the ratio is capped at 1 for the last one.
            progress.push_back(evaluateEase(e, std::min(1.0f, static_cast<float>(Time::frameCount() - start) / 25)));
        }, text, 0.5f).ease(e);
        eng().runFrames(30);
        // The setter has to be called once in each of the 25 frames and not in the 5 after the
        // end. As an ASSERT it also stops the test before back() could be used on an empty list.
        ASSERT_EQ(shown.size(), 25u);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(isBoundaryPrefix(shown[i], text)) << "frame " << i + 1 << ": \"" << shown[i] << "\"";
            if (progress[i] <= 0) {
                EXPECT_EQ(shown[i], "") << "frame " << i + 1 << ": nothing is due yet";
            }
        }
        EXPECT_EQ(shown.back(), text);
    }
}

// With rich text the tags are no steps: a caption after a coloured bullet shows the bullet in
// its colour first, then one character after another, every step closing its open tags.
TEST_F(TweenTest, ARichTextTypewriterStepsOverItsTags) {
    const std::string text = "<color=#C0F500><size=30>\u25cf</size></color>\u00a0<b>\u4f60\u597d</b>";
    std::vector<std::string> shown;
    completions = 0;
    Tweens::text(*graphic, [&](const std::string& s) {
        if (shown.empty() || shown.back() != s) shown.push_back(s);
    }, text, 0.4f, true).onComplete([&] { ++completions; });
    eng().runFrames(30);
    // Four visible characters give four steps after the empty text. The bold tag first appears
    // together with its first character, so the step that adds the no-break space carries no empty
    // pair of tags.
    EXPECT_EQ(shown, (std::vector<std::string>{"", "<color=#C0F500><size=30>\u25cf</size></color>",
                                               "<color=#C0F500><size=30>\u25cf</size></color>\u00a0",
                                               "<color=#C0F500><size=30>\u25cf</size></color>\u00a0<b>\u4f60</b>", text}));
    EXPECT_EQ(completions, 1);
    // Without rich text the tag's letters are characters like any other.
    shown.clear();
    Tweens::text(*graphic, [&](const std::string& s) { shown.push_back(s); }, "<b>x</b>", 0.1f);
    eng().runFrames(10);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "<b>x</b>");
    // Eight characters in five frames cannot each have a frame of their own, so only one prefix is
    // looked for: the bare opening tag, which rich text mode would never show alone.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "<b>"), shown.end()) << ::testing::PrintToString(shown);
}

// The first tween was made first and ends in frame 5, where its callback kills the others before
// their turn. Each of the three has therefore been updated in 4 frames only, 12 calls in total.
// The tween made right after killAll in the same callback must survive it, but not run in that
// frame.
TEST_F(TweenTest, KillAllFromACallbackEndsEveryTweenAtOnce) {
    int later = 0, chained = 0;
    Tweens::number(0, 1, 0.1f, [](float) {}).onComplete([&] {
        eng().tweens().killAll();
        Tweens::number(0, 1, 1, [&](float) { ++chained; });
    });
    for (int i = 0; i < 3; ++i) Tweens::number(0, 1, 1, [&](float) { ++later; });
    eng().runFrames(5);  // the first completes in frame 5, before the others advance
    EXPECT_EQ(later, 3 * 4);
    EXPECT_EQ(chained, 0);
    eng().runFrames(10);
    EXPECT_EQ(later, 3 * 4);
    EXPECT_EQ(chained, 10) << "a tween made after killAll runs from the next frame";
}

// --- easing curves ---------------------------------------------------------------------

struct Curve {
    Ease ease;
    const char* name;
};
// The order matters: Linear comes first, then groups of three as In, Out, InOut, which the mirror
// test reaches by index. A new family has to be added as such a whole group.
const std::vector<Curve> kCurves = {
    {Ease::Linear, "Linear"},
    {Ease::InSine, "InSine"},       {Ease::OutSine, "OutSine"},       {Ease::InOutSine, "InOutSine"},
    {Ease::InQuad, "InQuad"},       {Ease::OutQuad, "OutQuad"},       {Ease::InOutQuad, "InOutQuad"},
    {Ease::InCubic, "InCubic"},     {Ease::OutCubic, "OutCubic"},     {Ease::InOutCubic, "InOutCubic"},
    {Ease::InQuart, "InQuart"},     {Ease::OutQuart, "OutQuart"},     {Ease::InOutQuart, "InOutQuart"},
    {Ease::InQuint, "InQuint"},     {Ease::OutQuint, "OutQuint"},     {Ease::InOutQuint, "InOutQuint"},
    {Ease::InExpo, "InExpo"},       {Ease::OutExpo, "OutExpo"},       {Ease::InOutExpo, "InOutExpo"},
    {Ease::InCirc, "InCirc"},       {Ease::OutCirc, "OutCirc"},       {Ease::InOutCirc, "InOutCirc"},
    {Ease::InBack, "InBack"},       {Ease::OutBack, "OutBack"},       {Ease::InOutBack, "InOutBack"},
    {Ease::InElastic, "InElastic"}, {Ease::OutElastic, "OutElastic"}, {Ease::InOutElastic, "InOutElastic"},
    {Ease::InBounce, "InBounce"},   {Ease::OutBounce, "OutBounce"},   {Ease::InOutBounce, "InOutBounce"},
};

// Curves allowed to leave the range 0 to 1. The bounce curves are not among them and so are held
// to the range.
bool overshoots(Ease e) {
    return e == Ease::InBack || e == Ease::OutBack || e == Ease::InOutBack || e == Ease::InElastic ||
           e == Ease::OutElastic || e == Ease::InOutElastic;
}

TEST(EasingTest, EveryCurveRunsFromZeroToOneWithoutJumps) {
    constexpr int kSteps = 10000;
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.name);
        // Exact on purpose, with no tolerance: a plain exponential of 2^-10 at time 0 would give
        // about 0.001 and fail.
        EXPECT_EQ(evaluateEase(c.ease, 0), 0.0f);
        EXPECT_EQ(evaluateEase(c.ease, 1), 1.0f);
        float prev = 0, widestStep = 0, lo = 0, hi = 1;
        for (int i = 1; i <= kSteps; ++i) {
            float v = evaluateEase(c.ease, static_cast<float>(i) / kSteps);
            widestStep = std::max(widestStep, std::abs(v - prev));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            prev = v;
        }
        // The limit leaves room for curves that are steep but continuous. A quarter circle starts
        // vertically, so OutCirc rises by about sqrt(2 * 0.0001) = 0.014 in its first step of
        // 1/10000.
        EXPECT_LT(widestStep, 0.02f) << "a jump in the curve";
        if (!overshoots(c.ease)) {
            EXPECT_GE(lo, 0.0f);
            EXPECT_LE(hi, 1.0f);
        }
    }
}

// Checks that out(t) = 1 - in(1 - t), and that InOut is point-symmetric about its middle. For a
// quadratic at t = 0.25, Out is 1 - 0.75 * 0.75 = 0.4375.
TEST(EasingTest, OutMirrorsInAndInOutIsSymmetric) {
    // Families of three: In, Out, InOut (after Linear).
    for (std::size_t f = 1; f + 2 < kCurves.size(); f += 3) {
        const Curve& in = kCurves[f];
        const Curve& out = kCurves[f + 1];
        const Curve& inOut = kCurves[f + 2];
        SCOPED_TRACE(in.name);
        // For the other families the first half of InOut is the In curve at half size: for a
        // quadratic at t = 0.25 that is 0.5 * 0.5 / 2 = 0.125. Back and Elastic are checked for
        // symmetry only.
        const bool inOutIsScaledIn = in.ease != Ease::InBack && in.ease != Ease::InElastic;
        for (int i = 0; i <= 100; ++i) {
            float t = static_cast<float>(i) / 100;
            EXPECT_NEAR(evaluateEase(out.ease, t), 1 - evaluateEase(in.ease, 1 - t), 1e-4f) << "t=" << t;
            EXPECT_NEAR(evaluateEase(inOut.ease, 1 - t), 1 - evaluateEase(inOut.ease, t), 1e-4f) << "t=" << t;
            // The second half needs no formula of its own, because the symmetry check ties it to
            // the first.
            if (inOutIsScaledIn && t < 0.5f) {
                EXPECT_NEAR(evaluateEase(inOut.ease, t), evaluateEase(in.ease, 2 * t) / 2, 1e-4f) << "t=" << t;
            }
        }
    }
}

TEST(EasingTest, BackAndElasticOvershoot) {
    // Returns the lowest and highest value strictly between the two ends. Both start at 0, so a
    // curve that never dips below reports a low of 0.
    auto extremes = [](Ease e) {
        float lo = 0, hi = 0;
        for (int i = 1; i < 1000; ++i) {
            float v = evaluateEase(e, static_cast<float>(i) / 1000);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return std::pair{lo, hi};
    };
    EXPECT_GT(extremes(Ease::OutElastic).second, 1.01f);
    EXPECT_GT(extremes(Ease::OutBack).second, 1.01f);
    EXPECT_LT(extremes(Ease::InBack).first, -0.01f);
    EXPECT_LT(extremes(Ease::InElastic).first, -0.01f);
}

TEST(EasingTest, NamesMapToTheirCurves) {
    for (const auto& c : kCurves) {
        // Preset to the opposite of what is expected, here and in the loop below, so that
        // easeFromName has to write the flag in both outcomes.
        bool known = false;
        EXPECT_EQ(easeFromName(c.name, &known), c.ease) << c.name;
        EXPECT_TRUE(known) << c.name;
    }
    // Names must match exactly, including case and trailing spaces. An unknown name falls back to
    // Linear, so only the flag tells it apart from a real "Linear".
    for (const char* unknown : {"", "outElastic", "OutElastic ", "Bogus"}) {
        bool known = true;
        EXPECT_EQ(easeFromName(unknown, &known), Ease::Linear) << unknown;
        EXPECT_FALSE(known) << unknown;
    }
}

}  // namespace
