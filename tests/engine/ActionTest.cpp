// Multicast actions: order, duplicates, removal by token and by (object, method), dispatch
// snapshots, and member subscriptions on engine objects that get destroyed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "tests/engine/EngineFixture.h"

using namespace engine;

namespace {

using Calls = std::vector<std::string>;

// Checks an action, an ordered list of callbacks that are run together. Subscribers are either
// callables, removed by the token that adding them gave, or pairs of object and method, removed by
// naming the same pair; they write to a shared log, so its order shows who ran and when. A
// dispatch works on the subscriptions as they stood when it began, so changes made by a subscriber
// count from the next one. Destroyed engine objects are the exception: they are passed over at
// once, even in a dispatch already running.
class Listener {
public:
    Listener(Calls& calls, std::string label) : calls_(calls), label_(std::move(label)) {}
    void hit(int v) { calls_.push_back(label_ + ".hit" + std::to_string(v)); }
    void other(int v) { calls_.push_back(label_ + ".other" + std::to_string(v)); }

private:
    // A reference, so several listeners can write to one log in calling order; the log has to
    // outlive them.
    Calls& calls_;
    std::string label_;
};

TEST(ActionTest, RunsSubscriptionsInOrderWithDuplicatesAndPassesArguments) {
    Calls calls;
    Listener x(calls, "x");
    Action<int> act;
    auto lambda = [&](int v) { calls.push_back("f" + std::to_string(v)); };
    EXPECT_FALSE(act);
    act.add(lambda);
    act.add(&x, &Listener::hit);
    // Adding the same callable or pair again makes a separate subscription with its own place in
    // the order.
    act.add(lambda);
    act.add(&x, &Listener::hit);
    EXPECT_TRUE(act);
    act(7);
    EXPECT_EQ(calls, (Calls{"f7", "x.hit7", "f7", "x.hit7"}));
}

TEST(ActionTest, TokenRemovesExactlyItsOwnLambdaOnce) {
    Calls calls;
    Action<int> act, unrelated;
    auto lambda = [&](int) { calls.push_back("f"); };
    auto first = act.add(lambda);
    act.add([&](int) { calls.push_back("g"); });
    auto second = act.add(lambda);
    // The lambda is the same both times, so only the token can tell the two subscriptions apart.
    EXPECT_NE(first, second);

    EXPECT_FALSE(unrelated.remove(first)) << "a token belongs to the action that issued it";
    EXPECT_TRUE(act.remove(first));
    EXPECT_FALSE(act.remove(first)) << "a token removes once";
    act.invoke(0);
    // The first f is gone and the second keeps its place after g, so removal does not go by equal
    // callables.
    EXPECT_EQ(calls, (Calls{"g", "f"}));

    calls.clear();
    EXPECT_TRUE(act.remove(second));
    act.invoke(0);
    EXPECT_EQ(calls, (Calls{"g"}));
}

TEST(ActionTest, MemberRemovalMatchesObjectAndMethodAndTakesTheLatestOccurrence) {
    Calls calls;
    Listener x(calls, "x"), y(calls, "y");
    Action<int> act;
    act.add(&x, &Listener::hit);
    act.add([&](int) { calls.push_back("f"); });
    act.add(&x, &Listener::hit);
    act.add(&y, &Listener::hit);
    act.add(&x, &Listener::other);

    EXPECT_FALSE(act.remove(&y, &Listener::other)) << "that pair was never added";
    // The list is x.hit, f, x.hit, y.hit, x.other; the search from the end drops the third entry
    // and leaves the first.
    EXPECT_TRUE(act.remove(&x, &Listener::hit));
    act.invoke(1);
    EXPECT_EQ(calls, (Calls{"x.hit1", "f", "y.hit1", "x.other1"})) << "only the later x.hit goes";

    calls.clear();
    EXPECT_TRUE(act.remove(&x, &Listener::hit));
    EXPECT_FALSE(act.remove(&x, &Listener::hit));
    act.invoke(2);
    EXPECT_EQ(calls, (Calls{"f", "y.hit2", "x.other2"}));
}

TEST(ActionTest, ChangesDuringDispatchTakeEffectFromTheNextDispatch) {
    // Subscribers A, B, C; B changes the action during the first dispatch only.
    struct Subject {
        Action<> act;
        // Kept in the subject so that a case's change can remove any of the three subscribers.
        Action<>::Token a = 0, b = 0, c = 0;
        std::string log;
    };
    struct Case {
        const char* name;
        std::function<void(Subject&)> change;
        // The log expected from the second dispatch; the first one must give ABC whatever the
        // change was.
        const char* second;
    };
    const std::vector<Case> cases = {
        {"removes itself", [](Subject& s) { s.act.remove(s.b); }, "AC"},
        {"removes a later one", [](Subject& s) { s.act.remove(s.c); }, "AB"},
        {"removes an earlier one", [](Subject& s) { s.act.remove(s.a); }, "BC"},
        {"adds one", [](Subject& s) { s.act.add([&s] { s.log += 'D'; }); }, "ABCD"},
        {"clears", [](Subject& s) { s.act.clear(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s;
        bool changed = false;
        s.a = s.act.add([&] { s.log += 'A'; });
        s.b = s.act.add([&] {
            s.log += 'B';
            // B runs again in the second dispatch, in the cases that keep it, and must not apply
            // the change twice.
            if (!changed) {
                changed = true;
                // In the cases that remove B or clear the action, this drops the very subscription
                // whose lambda is running.
                c.change(s);
            }
        });
        s.c = s.act.add([&] { s.log += 'C'; });
        s.act.invoke();
        EXPECT_EQ(s.log, "ABC");
        s.log.clear();
        s.act.invoke();
        EXPECT_EQ(s.log, c.second);
    }
}

TEST(ActionTest, MemberSubscriptionRemovingItselfDuringDispatch) {
    struct Once {
        Action<>* act;
        int runs = 0;
        void fire() {
            ++runs;
            // Each run takes away the latest remaining occurrence of the pair, so two runs remove
            // both.
            act->remove(this, &Once::fire);
        }
    };
    Action<> act;
    Once o{&act};
    act.add(&o, &Once::fire);
    act.add(&o, &Once::fire);
    act.invoke();
    EXPECT_EQ(o.runs, 2) << "both occurrences were in the snapshot";
    act.invoke();
    EXPECT_EQ(o.runs, 2);
    EXPECT_FALSE(act.hasSubscribers());
}

// --- member subscriptions on engine objects ----------------------------------------------

class Hittable {
public:
    virtual ~Hittable() = default;
    virtual void hit(int v) = 0;
};

// Hittable does not derive from Component, so the static type of a Hittable pointer says nothing
// about an engine object behind it. Subscribing through it checks that destruction is noticed all
// the same.
class Receiver : public Component, public Hittable {
public:
    Calls* calls = nullptr;
    std::string label;
    void hit(int v) override { calls->push_back(label + std::to_string(v)); }
};

class ActionEngineTest : public enginetest::EngineTest {
protected:
    Receiver* makeReceiver(const std::string& label) {
        auto* obj = SceneObject::create(label);
        auto* r = obj->addComponent<Receiver>();
        // Set after the component is created, since addComponent passes no arguments; hit must not
        // run before this.
        r->calls = &calls;
        r->label = label;
        return r;
    }
    Calls calls;
};

TEST_F(ActionEngineTest, DestroyedComponentIsSkippedBeforeAndAfterItsMemoryIsFreed) {
    struct Kill {
        const char* name;
        std::function<void(Receiver*)> destroyIt;
    };
    const std::vector<Kill> kills = {
        {"component destroyed", [](Receiver* r) { destroy(r); }},
        {"its object destroyed", [](Receiver* r) { destroy(&r->sceneObject()); }},
        {"its parent destroyed",
         [](Receiver* r) {
             auto* parent = SceneObject::create("Parent");
             r->transform().setParent(&parent->transform());
             destroy(parent);
         }},
    };
    for (const auto& k : kills) {
        SCOPED_TRACE(k.name);
        // The log belongs to the fixture and would otherwise carry over from the round before.
        calls.clear();
        Receiver* a = makeReceiver("a");
        Receiver* b = makeReceiver("b");
        Action<int> act;
        act.add(a, &Receiver::hit);
        act.add(static_cast<Hittable*>(a), &Hittable::hit);  // through an interface of the component
        act.add(b, &Receiver::hit);
        act.invoke(1);
        EXPECT_EQ(calls, (Calls{"a1", "a1", "b1"}));

        k.destroyIt(a);
        act.invoke(2);   // destroyed, memory still held until the end of the frame
        eng().runFrames(1);
        act.invoke(3);   // memory freed
        // After the kill neither of a's two subscriptions adds anything, while b still answers
        // both dispatches with b2 and b3.
        EXPECT_EQ(calls, (Calls{"a1", "a1", "b1", "b2", "b3"}));
        destroy(&b->sceneObject());
        eng().runFrames(1);
    }
}

TEST_F(ActionEngineTest, ObjectDestroyedByAnEarlierSubscriberIsSkippedInTheSameDispatch) {
    Receiver* a = makeReceiver("a");
    Receiver* b = makeReceiver("b");
    Action<int> act;
    // b is already part of the running dispatch when this destroys it, so the check for a living
    // object has to come right before each call, not once at the start.
    act.add([&](int) { destroy(&b->sceneObject()); });
    act.add(b, &Receiver::hit);
    act.add(a, &Receiver::hit);
    act.invoke(1);
    EXPECT_EQ(calls, (Calls{"a1"}));
}

TEST_F(ActionEngineTest, SceneObjectMemberSubscriptionStopsWithTheObject) {
    auto* obj = SceneObject::create("Old");
    // Lets the test ask whether the object is gone without touching the plain pointer, which
    // dangles by then.
    Ref<SceneObject> ref(obj);
    Action<std::string> rename;
    // name is overloaded as getter and setter, so the cast is needed to pick the one that takes a
    // string.
    rename.add(obj, static_cast<void (SceneObject::*)(std::string)>(&SceneObject::name));
    rename.invoke("New");
    EXPECT_EQ(obj->name(), "New");
    destroy(obj);
    eng().runFrames(1);
    EXPECT_FALSE(ref.alive());
    rename.invoke("Gone");  // must not reach the freed object (the sanitizer build checks)
    // The subscription of a destroyed object is skipped but still counted; dispatching does not
    // clean it out.
    EXPECT_EQ(rename.size(), 1u);
}

}  // namespace
