// Wall-clock countdowns, delayed actions, animation events and the voice-room base.
#include <gtest/gtest.h>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/node/GameNode.h"
#include "clientframe/util/AnimationEventHandler.h"
#include "clientframe/util/BaseRTCHandler.h"
#include "clientframe/util/CountDownAction.h"
#include "clientframe/util/TimeDelayedAction.h"
#include "engine/device/Device.h"
#include "engine/core/Time.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::SceneObject;

namespace {

// Time moves here only when a test runs frames or changes extra: SetUp installs a wall clock
// computed from app time, so countdowns and frame-driven delays stay in step. Callbacks write into
// reports or into locals, and the expectations compare exact sequences or counts, so a duplicate
// call shows as well as a missing one. Components are attached to holder, whose activation
// switches them on and off.
class TimedActionTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerClientFrameTypes();
        // The wall clock follows app time, plus whatever a test adds.
        auto start = std::chrono::system_clock::now();
        // extra is read at each call, so changing it shifts the clock at once: after 2 s of frames
        // with extra at 5 it gives start + 7 s. The cast is needed because a floating-point
        // duration does not convert implicitly to the clock's own.
        eng().device().clock([this, start] {
            return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                               std::chrono::duration<double>(engine::Time::time() + extra));
        });
        holder = SceneObject::create("Holder");
    }
    double extra = 0;
    SceneObject* holder = nullptr;
    std::vector<int> reports;
};

TEST_F(TimedActionTest, CountdownReportsEachSecondThenEnds) {
    auto* c = CountDownAction::BinderCountDown(holder->addComponent<GameNode>(), false);
    int overs = 0;
    // The starting value is reported inside this call, before any frame runs.
    c->DoCountDown(3, [&](int s) { reports.push_back(s); }, [&] { ++overs; });
    EXPECT_EQ(reports, (std::vector<int>{3}));
    eng().runFor(3.5);
    EXPECT_EQ(reports, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(overs, 1);
    EXPECT_FALSE(c->hasCountdown);

    reports.clear();
    // A zero countdown reports 0 and ends inside the call, so overs goes from 1 to 2 without a
    // frame.
    c->DoCountDown(0, [&](int s) { reports.push_back(s); }, [&] { ++overs; });
    EXPECT_EQ(reports, (std::vector<int>{0}));
    EXPECT_EQ(overs, 2);
}

TEST_F(TimedActionTest, AutoCountdownsPauseWithTheirObjectAgainstTheWallClock) {
    auto* c = CountDownAction::BinderCountDown(holder->addComponent<GameNode>(), true);
    c->DoCountDown(10, [&](int s) { reports.push_back(s); }, {});
    eng().runFor(2.0);
    holder->setActive(false);
    extra = 5;  // five seconds pass while it is disabled
    // Cleared before reactivation so that only its catch-up report is left: 10 - 2 - 5 = 3, sent
    // once by setActive itself, with the values in between skipped.
    reports.clear();
    holder->setActive(true);
    EXPECT_EQ(reports, (std::vector<int>{3}));

    // Without IsAuto a disabled countdown is dropped: no more reports, no end.
    auto* other = SceneObject::create("Other");
    auto* d = CountDownAction::BinderCountDown(other->addComponent<GameNode>(), false);
    int overs = 0;
    std::vector<int> dropped;
    d->DoCountDown(2, [&](int s) { dropped.push_back(s); }, [&] { ++overs; });
    other->setActive(false);
    other->setActive(true);
    eng().runFor(3.0);
    EXPECT_EQ(dropped, (std::vector<int>{2}));
    EXPECT_EQ(overs, 0);
}

TEST_F(TimedActionTest, DelayedActionsRunOnceAndContainTheirErrors) {
    int runs = 0;
    TimeDelayedAction::Execute(0.5f, [&] { ++runs; });
    TimeDelayedAction::Execute(0.5f, [] { throw std::runtime_error("oops"); });
    TimeDelayedAction::Execute(0.5f, [] { throw 42; });  // not a std::exception: contained too
    auto cancelled = TimeDelayedAction::Execute(0.5f, [&] { runs += 100; });
    // Had this action still run, runs would end at 101 instead of 1.
    cancelled.kill();
    eng().runFor(0.4);
    EXPECT_EQ(runs, 0);
    eng().runFor(0.2);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "执行延时函数回调异常：oops"));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "执行延时函数回调异常：an exception that is not a std::exception"));
}

TEST_F(TimedActionTest, AnimationEventsRelayClipChanges) {
    auto* animator = holder->addComponent<engine::Animator>();
    auto* h = holder->addComponent<AnimationEventHandler>();
    std::vector<std::string> changes;
    h->ChangeAnimation = [&](const std::string& n) { changes.push_back(n); };
    int throws = 0;
    h->EventCallBack_Throw_A = [&] { ++throws; };
    EXPECT_EQ(h->animName(), "defult");
    // The clip state before play is not reported, and the three frames after it give one entry:
    // the handler reports a change, not each frame.
    eng().runFrame();
    animator->play("walk");
    eng().runFrames(3);
    EXPECT_EQ(changes, (std::vector<std::string>{"walk"}));
    h->DoEvent_Throw_A();
    h->DoEvent_Throw_B();
    EXPECT_EQ(throws, 1);
    // The name passed does not decide the trigger: IsThrow is set although "anything" was given.
    h->SetTrigger("anything");
    EXPECT_TRUE(animator->isTriggerSet("IsThrow"));
}

class FakeRoom : public BaseRTCHandler {
public:
    std::vector<std::string> joined;
    int PlaybackVolume() const override { return 0; }
    void PlaybackVolume(int) override {}
    bool IsPlayback() const override { return false; }
    void IsPlayback(bool) override {}
    int RecordingVolume() const override { return 0; }
    void RecordingVolume(int) override {}
    bool IsRecording() const override { return false; }
    void IsRecording(bool) override {}
    using BaseRTCHandler::EnableAudioUser;
    using BaseRTCHandler::JoinRoom;
    // Declaring this override alone would hide the base's other JoinRoom overloads; the
    // using-declarations keep the std::int64_t one callable, which formats its numbers and ends up
    // here.
    void JoinRoom(const std::string& r, const std::string& u) override { joined = {r, u}; }
    void LeaveRoom() override {}
    void EnableAudioUser(const std::string& u, bool) override { joined.push_back(u); }
    void speak(const std::vector<std::string>& who) { AudioVolumeIndication("room", who); }
};

TEST_F(TimedActionTest, VoiceRoomBasePassesNumbersAsText) {
    auto* room = holder->addComponent<FakeRoom>();
    room->JoinRoom(std::int64_t{12}, std::int64_t{34});
    EXPECT_EQ(room->joined, (std::vector<std::string>{"12", "34"}));
    EXPECT_EQ(room->RoomId, 12);
    std::vector<std::int64_t> heard;
    room->OnAudioVolumeIndication = [&](const std::string&, const std::vector<std::int64_t>& ids) { heard = ids; };
    // An id that is not a number is logged and skipped without losing its neighbours. The last one
    // exceeds 2147483647, so it comes through intact only if ids are parsed as 64-bit values.
    room->speak({"7", "x", "9000000000"});
    EXPECT_EQ(heard, (std::vector<std::int64_t>{7, 9000000000LL}));
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "speaker id \"x\" is not a number"));
}

}  // namespace
