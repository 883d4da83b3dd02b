#pragma once
// A message hub keyed by the values of an enumeration.
#include <functional>
#include <type_traits>

#include "logicframe/message/MsgListener.h"

namespace Com::Ostrel::WebARLogicFrame {

template <class T>
class EnumMsgListener : public MsgListener {
    static_assert(std::is_enum_v<T>, "codes are enumeration values");

public:
    static int code(T value) { return static_cast<int>(value); }

    Token AddEventListener(T PmsgCode, std::function<void()> action) {
        return MsgListener::AddEventListener(code(PmsgCode), std::move(action));
    }
    void RemoveEventListener(T PmsgCode, Token token) { MsgListener::RemoveEventListener(code(PmsgCode), token); }
    // Sets the one-shot state action of the code (replacing an earlier one); fires through
    // StateDispatchEvent. An empty action is ignored.
    void BinderEventListener(T PmsgCode, std::function<void(int)> action) {
        if (!action) return;
        BinderActionDic.insert_or_assign(code(PmsgCode), std::move(action));
    }
    // Empties the code's action; the entry stays.
    void ClearEventListener(T PmsgCode) {
        if (auto* a = ActionDic.get(code(PmsgCode))) a->clear();
    }
    void DispatchEvent(T PmsgCode) { MsgListener::DispatchEvent(code(PmsgCode)); }
    using MsgListener::DispatchEvent;
};

}  // namespace Com::Ostrel::WebARLogicFrame
