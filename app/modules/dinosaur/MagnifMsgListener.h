#pragma once
// The hub through which the dinosaur box magnifier tells the dinosaur controller about the
// trigger points it reaches.
#include <string_view>

#include "logicframe/message/EnumMsgListener.h"
#include "logicframe/message/EnumMsgListenerBinder.h"

namespace Com::Ostrel::App {

enum class MagnifCode : int {
    Magnif_CODE_POINT = 1000,
    Magnif_CODE_MoveEnd = 1001,
};

std::string_view toString(MagnifCode code);

class MagnifMsgListener : public WebARLogicFrame::EnumMsgListener<MagnifCode> {
public:
    // The one hub, made when first used and kept for the run.
    static MagnifMsgListener& Instance();
};

class MagnifMsgListenerBinder : public WebARLogicFrame::EnumMsgListenerBinder<MagnifCode> {
public:
    WebARLogicFrame::EnumMsgListener<MagnifCode>& Listener() override { return MagnifMsgListener::Instance(); }
};

}  // namespace Com::Ostrel::App
