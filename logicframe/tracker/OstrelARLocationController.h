#pragma once
// A placeholder node of the tracker family: no state; it does nothing when created or on its
// first frame.
#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::WebARLogicFrame {

class OstrelARLocationController : public OstrelClientFrame::GameNode {};

}  // namespace Com::Ostrel::WebARLogicFrame
