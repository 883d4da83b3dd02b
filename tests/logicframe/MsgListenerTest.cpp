// Integer-coded message hubs and the binders that attach while their object is enabled.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "logicframe/message/EnumMsgListenerBinder.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;

namespace {

// Checks message dispatch at three levels: the plain integer hub, the enum hub over it, and a
// component that attaches its actions to a hub only while its object is enabled. The enum hub
// takes either a Code or its integer, so a raw 5 reaches the actions of Ping. The binder tests
// share the hub() static, which TearDown resets.
enum class Code : int { Ping = 5, Pong = 6 };
// The binder's duplicate error prints this text, so the expected log line ends in Ping and not in
// 5.
std::string_view toString(Code c) { return c == Code::Ping ? "Ping" : "Pong"; }

EnumMsgListener<Code>& hub() {
    static EnumMsgListener<Code> h;
    return h;
}

class PingBinder : public EnumMsgListenerBinder<Code> {
public:
    EnumMsgListener<Code>& Listener() override { return hub(); }
};

class MsgListenerTest : public enginetest::EngineTest {
protected:
    void TearDown() override {
        // The hub outlives each test while its actions capture the test object, so they must be
        // dropped here.
        hub().Reset();
        EngineTest::TearDown();
    }
    std::vector<std::string> got;
};

TEST_F(MsgListenerTest, DispatchRunsCodeActionsThenTheCatchAll) {
    MsgListener m;
    auto a = m.AddEventListener(1, [&] { got.push_back("a"); });
    m.AddEventListener(1, [&] { got.push_back("b"); });
    m.BinderListener([&](int code) { got.push_back("all" + std::to_string(code)); });
    m.DispatchEvent(1);
    // Code 2 has no action of its own, yet the catch-all still runs.
    m.DispatchEvent(2);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "all1", "all2"}));

    got.clear();
    m.RemoveEventListener(1, a);
    // Removing from a code without actions does nothing.
    m.RemoveEventListener(9, a);
    m.DispatchEvent(1);
    EXPECT_EQ(got, (std::vector<std::string>{"b", "all1"}));

    // A change during dispatch takes effect from the next one.
    got.clear();
    MsgListener n;
    n.AddEventListener(3, [&] {
        got.push_back("first");
        n.AddEventListener(3, [&] { got.push_back("late"); });
    });
    n.DispatchEvent(3);
    EXPECT_EQ(got, (std::vector<std::string>{"first"}));
}

TEST_F(MsgListenerTest, OneShotStateActionsAndClearing) {
    EnumMsgListener<Code> h;
    int fired = 0;
    h.BinderEventListener(Code::Ping, [&](int state) { fired += state; });
    h.BinderEventListener(Code::Pong, nullptr);
    h.StateDispatchEvent(5, 7);
    // The state action was used up by the first dispatch, so the sum stays 7 and does not become
    // 14.
    h.StateDispatchEvent(5, 7);
    EXPECT_EQ(fired, 7);

    h.AddEventListener(Code::Ping, [&] { got.push_back("ping"); });
    h.BinderListener([&](int) { got.push_back("all"); });
    // Clears only the actions of this code; the catch-all stays.
    h.ClearEventListener(Code::Ping);
    h.DispatchEvent(Code::Ping);
    EXPECT_EQ(got, (std::vector<std::string>{"all"}));
}

TEST_F(MsgListenerTest, BindersAttachExactlyWhileEnabled) {
    auto* o = engine::SceneObject::create("Box");
    auto* b = o->addComponent<PingBinder>();
    b->AddEventListener(Code::Ping, [&] { got.push_back("ping"); });
    // One binder holds one action per code, so this second one is refused and never runs.
    b->AddEventListener(Code::Ping, [&] { got.push_back("dup"); });
    EXPECT_TRUE(log_.contains(engine::LogLevel::Error, "Box,MsgListenerBinder重复监听相同的Key:Ping"));
    hub().DispatchEvent(Code::Ping);
    o->setActive(false);
    hub().DispatchEvent(Code::Ping);
    b->AddEventListener(Code::Pong, [&] { got.push_back("pong"); });  // attached at the next enable
    o->setActive(true);
    hub().DispatchEvent(Code::Ping);
    hub().DispatchEvent(Code::Pong);
    // The dispatch while the object was inactive adds nothing: one ping comes before it, and one
    // ping and the pong after enabling again.
    EXPECT_EQ(got, (std::vector<std::string>{"ping", "ping", "pong"}));

    got.clear();
    engine::destroy(o);
    hub().DispatchEvent(Code::Ping);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(b->EventHandles.empty());
}

}  // namespace
