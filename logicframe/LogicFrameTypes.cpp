#include "logicframe/LogicFrameTypes.h"

#include "clientframe/ClientFrameTypes.h"

namespace Com::Ostrel::WebARLogicFrame {

void registerLogicFrameTypes() { OstrelClientFrame::registerClientFrameTypes(); }

}  // namespace Com::Ostrel::WebARLogicFrame
