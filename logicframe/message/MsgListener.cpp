/*
 * Stores callbacks under integer codes and calls them on dispatch. Ordinary actions stay
 * subscribed until removed, while a state action is forgotten after one dispatch.
 */
#include "logicframe/message/MsgListener.h"

namespace Com::Ostrel::WebARLogicFrame {

MsgListener::Token MsgListener::AddEventListener(int msgCode, std::function<void()> action) {
    return ActionDic[msgCode].add(std::move(action));
}

void MsgListener::RemoveEventListener(int msgCode, Token token) {
    if (auto* a = ActionDic.get(msgCode)) a->remove(token);
}

void MsgListener::DispatchEvent(int msgCode) {
    if (auto* a = ActionDic.get(msgCode)) {
        engine::Action<> snapshot = *a;  // the map may change while the actions run
        snapshot.invoke();
    }
    if (CallAllAction.hasSubscribers()) CallAllAction.invoke(msgCode);
}

void MsgListener::StateDispatchEvent(int msgCode, int state) {
    auto* entry = BinderActionDic.get(msgCode);
    if (!entry) return;
    // The copy keeps the function alive while it runs, even if it replaces or removes its own
    // entry.
    auto action = *entry;
    if (action) action(state);
    BinderActionDic.erase(msgCode);
}

void MsgListener::Reset() {
    // Tokens handed out earlier refer to nothing after this.
    CallAllAction.clear();
    ActionDic = {};
    BinderActionDic = {};
}

}  // namespace Com::Ostrel::WebARLogicFrame
