#pragma once
// A camera marker of the web flavour of the session; it adds nothing.
#include "logicframe/tracker/OstrelARCamera.h"

namespace Com::Ostrel::WebARLogicFrame {

class OstrelWebNormalCamera : public OstrelARCamera {};

}  // namespace Com::Ostrel::WebARLogicFrame
