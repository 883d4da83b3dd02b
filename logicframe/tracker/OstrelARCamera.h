#pragma once
// The camera marker: sits on the root of the AR session object; callers look for the camera
// device below it. No state, no behaviour.
#include "clientframe/node/GameNode.h"

namespace Com::Ostrel::WebARLogicFrame {

class OstrelARCamera : public OstrelClientFrame::GameNode {};

}  // namespace Com::Ostrel::WebARLogicFrame
