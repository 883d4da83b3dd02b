#pragma once
// Holds a set of subscriptions (one per code) and attaches them to a hub exactly while its
// scene object is enabled. Codes are named in log lines through toString(T).
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/SceneObject.h"
#include "logicframe/message/EnumMsgListener.h"

namespace Com::Ostrel::WebARLogicFrame {

template <class T>
class EnumMsgListenerBinder : public engine::Component {
public:
    engine::OrderedMap<T, std::function<void()>> EventHandles;
    bool IsStart = false;
    bool IsStop = true;

    // The hub to attach to.
    virtual EnumMsgListener<T>& Listener() = 0;

    // Records a subscription; attached at once when the subscriptions are attached now. A
    // code already recorded is refused with an error line.
    void AddEventListener(T PmsgCode, std::function<void()> CallBack) {
        if (EventHandles.contains(PmsgCode)) {
            engine::Log::Error("{0},MsgListenerBinder重复监听相同的Key:{1}", sceneObject().name(), toString(PmsgCode));
            return;
        }
        EventHandles.insert(PmsgCode, CallBack);
        if (IsStart && !IsStop) attach(PmsgCode, CallBack);
    }

    void StartListener() {
        IsStart = true;
        if (!IsStop) return;
        IsStop = false;
        for (const auto& [codeValue, action] : EventHandles) attach(codeValue, action);
    }

    void StopListener(bool IsClear) {
        if (IsStart && !IsStop) {
            IsStop = true;
            for (const auto& [codeValue, token] : tokens_) Listener().RemoveEventListener(codeValue, token);
            tokens_.clear();
        }
        if (IsClear) EventHandles.clear();
    }

protected:
    void onEnable() override { StartListener(); }
    void onDisable() override { StopListener(false); }
    void onDestroy() override { StopListener(true); }

private:
    void attach(T codeValue, const std::function<void()>& action) {
        tokens_.insert_or_assign(codeValue, Listener().AddEventListener(codeValue, action));
    }
    engine::OrderedMap<T, MsgListener::Token> tokens_;
};

}  // namespace Com::Ostrel::WebARLogicFrame
