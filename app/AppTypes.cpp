#include "app/AppTypes.h"

#include "logicframe/LogicFrameTypes.h"

namespace Com::Ostrel::App {

void registerAppTypes() { WebARLogicFrame::registerLogicFrameTypes(); }

}  // namespace Com::Ostrel::App
