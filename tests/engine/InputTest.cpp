/*
 * Injects pointer, touch and key events into an Input and checks what its polling methods report
 * after each applyFrame(). Injected events wait in a queue, and a frame takes no more of them than
 * it can show without hiding a phase, so a press and a release injected together need two frames.
 * The expectations therefore hang on the exact number of applyFrame() calls between them. Edges
 * such as pressed, released and key-up last one frame, while held states stay until the release is
 * applied. The last two tests cover refused events, clear() and the current instance.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace engine {
namespace {

TEST(Input, PointerDownAndUpInjectedTogetherArriveOnTwoFrames) {
    Input input;
    input.injectPointer(PointerAction::Down, {10, 20});
    input.injectPointer(PointerAction::Up, {15, 26});

    // Only the Down is applied; the Up stays queued. If both went into one frame, a quick tap
    // could never be seen as held.
    input.applyFrame();
    EXPECT_TRUE(input.pointerPressed());
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_FALSE(input.pointerReleased());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(10, 20));

    input.applyFrame();
    EXPECT_FALSE(input.pointerPressed());
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_TRUE(input.pointerReleased());
    EXPECT_EQ(input.pointerPosition(), glm::vec2(15, 26));
    // The delta is measured from the position of the frame before: (15 - 10, 26 - 20) is (5, 6).
    EXPECT_EQ(input.pointerDelta(), glm::vec2(5, 6));

    // A frame without events clears the release edge and the delta, so neither is acted on twice.
    input.applyFrame();
    EXPECT_FALSE(input.pointerReleased());
    EXPECT_EQ(input.pointerDelta(), glm::vec2(0, 0));
    EXPECT_EQ(input.queuedEvents(), 0u);
}

TEST(Input, PointerMovesAreNotMergedAndCarryTheirOwnDelta) {
    Input input;
    input.injectPointer(PointerAction::Down, {0, 0});
    input.injectPointer(PointerAction::Move, {3, 0});
    input.injectPointer(PointerAction::Move, {3, 4});
    input.injectPointer(PointerAction::Up, {3, 4});

    // One event is applied per frame, so the positions (0,0), (3,0), (3,4), (3,4) give these
    // steps. Merged moves would show (3,4) at once and lose the corner in the path.
    const glm::vec2 deltas[] = {{0, 0}, {3, 0}, {0, 4}, {0, 0}};
    for (int frame = 0; frame < 4; ++frame) {
        input.applyFrame();
        EXPECT_EQ(input.pointerDelta(), deltas[frame]) << "frame " << frame;
        // Frames 0 to 2 apply the Down and both moves; frame 3 applies the Up.
        EXPECT_EQ(input.pointerHeld(), frame < 3) << "frame " << frame;
    }
    EXPECT_TRUE(input.pointerReleased());
}

TEST(Input, TouchGoesThroughEveryPhaseThenDisappears) {
    Input input;
    input.injectTouch(4, TouchPhase::Began, {100, 200});
    input.applyFrame();
    // Asserted before each group of reads, since getTouch() throws for an index with no touch.
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).fingerId, 4);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.getTouch(0).deltaPosition, glm::vec2(0, 0));

    input.applyFrame();  // held without a new event
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Stationary);

    input.injectTouch(4, TouchPhase::Moved, {110, 190});
    input.applyFrame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.getTouch(0).position, glm::vec2(110, 190));
    // From (100, 200) to (110, 190) is (10, -10); the Stationary frame in between did not change
    // the position it is measured from.
    EXPECT_EQ(input.getTouch(0).deltaPosition, glm::vec2(10, -10));

    input.applyFrame();
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(input.getTouch(0).deltaPosition, glm::vec2(0, 0));

    input.injectTouch(4, TouchPhase::Ended, {110, 190});
    input.applyFrame();
    // An ended touch is still listed for the one frame that reports its end, and it is gone from
    // the next.
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Ended);

    input.applyFrame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_TRUE(input.touches().empty());
    EXPECT_THROW(input.getTouch(0), std::out_of_range);
}

// Two fingers tapping between frames: every phase of each shows, one per frame, in order,
// and one finger's backlog does not hold back the other.
TEST(Input, QueuedTouchEventsArePacedPerFinger) {
    // Finger 1 gets four events and finger 2 gets two, so finger 2 is finished after two frames
    // while finger 1 still has a backlog.
    Input input;
    input.injectTouch(1, TouchPhase::Began, {10, 10});
    input.injectTouch(1, TouchPhase::Moved, {12, 10});
    input.injectTouch(1, TouchPhase::Ended, {12, 10});
    input.injectTouch(1, TouchPhase::Began, {50, 50});  // the same finger again
    input.injectTouch(2, TouchPhase::Began, {70, 70});
    input.injectTouch(2, TouchPhase::Canceled, {70, 70});

    using Frame = std::vector<std::pair<int, TouchPhase>>;
    // Each row is one frame, with the touches in the order touches() lists them. By the fifth
    // frame the queue is empty, so the finger that is still down turns Stationary.
    const std::vector<Frame> expected = {
        {{1, TouchPhase::Began}, {2, TouchPhase::Began}},
        {{1, TouchPhase::Moved}, {2, TouchPhase::Canceled}},
        {{1, TouchPhase::Ended}},
        {{1, TouchPhase::Began}},
        {{1, TouchPhase::Stationary}},
    };
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        input.applyFrame();
        Frame seen;
        for (const Touch& t : input.touches()) seen.emplace_back(t.fingerId, t.phase);
        // Comparing the whole list also catches an extra touch or a changed order, not just a
        // wrong phase.
        EXPECT_EQ(seen, expected[frame]) << "frame " << frame;
    }
    // The position comes from the second Began, not from (12, 10), where the first tap ended.
    EXPECT_EQ(input.getTouch(0).position, glm::vec2(50, 50));
}

TEST(Input, KeyUpShowsOnlyInTheFrameOfRelease) {
    Input input;
    input.injectKey(Key::Back, true);
    input.applyFrame();
    EXPECT_TRUE(input.getKeyDown(Key::Back));
    EXPECT_TRUE(input.getKey(Key::Back));
    EXPECT_FALSE(input.getKeyUp(Key::Back));
    EXPECT_FALSE(input.getKey(Key::Enter));

    input.applyFrame();
    EXPECT_FALSE(input.getKeyDown(Key::Back));
    EXPECT_TRUE(input.getKey(Key::Back));
    EXPECT_FALSE(input.getKeyUp(Key::Back));

    input.injectKey(Key::Back, false);
    input.injectKey(Key::Back, true);  // a second press right after waits its turn
    // Only the release is applied here. Taking both events would leave the key down again and hide
    // that it was ever let go.
    input.applyFrame();
    EXPECT_TRUE(input.getKeyUp(Key::Back));
    EXPECT_FALSE(input.getKey(Key::Back));
    EXPECT_FALSE(input.getKeyDown(Key::Back));

    input.applyFrame();
    EXPECT_FALSE(input.getKeyUp(Key::Back));
    EXPECT_TRUE(input.getKeyDown(Key::Back));
}

TEST(Input, EventsThatContradictTheQueueAreRefusedAndQueueNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // `setup` injects valid events that lead up to the case, and `bad` injects the one event that
    // has to be refused.
    struct Case {
        const char* name;
        std::function<void(Input&)> setup;
        std::function<void(Input&)> bad;
    };
    auto none = [](Input&) {};
    const Case cases[] = {
        {"finger begins twice", [](Input& in) { in.injectTouch(1, TouchPhase::Began, {0, 0}); },
         [](Input& in) { in.injectTouch(1, TouchPhase::Began, {1, 1}); }},
        {"finger moves while up", none, [](Input& in) { in.injectTouch(1, TouchPhase::Moved, {1, 1}); }},
        {"finger ends after its queued end",
         [](Input& in) {
             // No frame is applied in between, so the refusal has to follow from the queued
             // events: after this queued end the finger counts as up, though nothing has been
             // shown yet.
             in.injectTouch(1, TouchPhase::Began, {0, 0});
             in.injectTouch(1, TouchPhase::Ended, {0, 0});
         },
         [](Input& in) { in.injectTouch(1, TouchPhase::Canceled, {0, 0}); }},
        {"stationary injected", [](Input& in) { in.injectTouch(1, TouchPhase::Began, {0, 0}); },
         [](Input& in) { in.injectTouch(1, TouchPhase::Stationary, {0, 0}); }},
        {"touch at NaN", none, [nan](Input& in) { in.injectTouch(1, TouchPhase::Began, {nan, 0}); }},
        {"pointer up while up", none, [](Input& in) { in.injectPointer(PointerAction::Up, {0, 0}); }},
        {"pointer down twice", [](Input& in) { in.injectPointer(PointerAction::Down, {0, 0}); },
         [](Input& in) { in.injectPointer(PointerAction::Down, {0, 0}); }},
        {"pointer at infinity", none,
         [](Input& in) { in.injectPointer(PointerAction::Move, {0, std::numeric_limits<float>::infinity()}); }},
        {"key pressed twice", [](Input& in) { in.injectKey(Key::Space, true); },
         [](Input& in) { in.injectKey(Key::Space, true); }},
        {"key released while up", none, [](Input& in) { in.injectKey(Key::Enter, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        c.setup(input);
        // Counted after the setup, so the comparison below proves that the refused event left the
        // queue at its old length.
        std::size_t queued = input.queuedEvents();
        EXPECT_THROW(c.bad(input), std::invalid_argument);
        EXPECT_EQ(input.queuedEvents(), queued);
    }
}

TEST(Input, ClearDropsQueueAndStateAndCurrentNeedsAnInstance) {
    Input input;
    input.injectTouch(1, TouchPhase::Began, {0, 0});
    input.injectKey(Key::Enter, true);
    input.injectPointer(PointerAction::Down, {5, 5});
    input.applyFrame();
    // Left unapplied on purpose, so that clear() has a queued event to drop as well as the state
    // of the applied frame.
    input.injectTouch(1, TouchPhase::Moved, {3, 3});
    input.clear();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.getKey(Key::Enter));
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_EQ(input.queuedEvents(), 0u);
    input.injectTouch(1, TouchPhase::Began, {0, 0});  // finger 1 is up again after clear()

    // Constructing `input` did not make it current; only setCurrent() does that. The check also
    // relies on no earlier test leaving an instance current.
    EXPECT_FALSE(Input::hasCurrent());
    EXPECT_THROW(Input::current(), std::logic_error);
    {
        // The inner scope destroys this instance while it is still current, which is the case
        // checked after the brace.
        Input running;
        Input::setCurrent(&running);
        EXPECT_EQ(&Input::current(), &running);
    }
    EXPECT_FALSE(Input::hasCurrent());  // an instance going away stops being current
}

}  // namespace
}  // namespace engine
