#pragma once
// An event hub keyed by integer codes: components add callbacks under a code and anyone
// dispatches a code to call them.
#include <cstdint>
#include <functional>

#include "engine/core/Action.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::WebARLogicFrame {

class MsgListener {
public:
    using Token = engine::Action<>::Token;

    // Code to its multicast action (an entry may be left empty by removals).
    engine::OrderedMap<int, engine::Action<>> ActionDic;
    // Code to a one-shot action taking a state.
    engine::OrderedMap<int, std::function<void(int)>> BinderActionDic;
    // Runs for every dispatched code, with the code.
    engine::Action<int> CallAllAction;

    virtual ~MsgListener() = default;

    // Adds `action` under the code (twice added, it runs twice); the token removes it.
    Token AddEventListener(int msgCode, std::function<void()> action);
    template <class C, class M>
    void AddEventListener(int msgCode, C* object, M method) {
        ActionDic[msgCode].add(object, method);
    }
    // Removes one occurrence; the entry stays. Codes without an entry are ignored.
    void RemoveEventListener(int msgCode, Token token);
    template <class C, class M>
    void RemoveEventListener(int msgCode, C* object, M method) {
        if (auto* a = ActionDic.get(msgCode)) a->remove(object, method);
    }
    // Runs the code's actions in the order they were added, then the catch-all with the code.
    void DispatchEvent(int msgCode);

    Token BinderListener(std::function<void(int)> action) { return CallAllAction.add(std::move(action)); }
    void RemoveBinderListener(Token token) { CallAllAction.remove(token); }
    void ClearBinderListener() { CallAllAction.clear(); }

    // Runs the code's one-shot action with `state` (when set), then forgets it.
    void StateDispatchEvent(int msgCode, int state);
    // Drops every subscription.
    void Reset();
};

}  // namespace Com::Ostrel::WebARLogicFrame
