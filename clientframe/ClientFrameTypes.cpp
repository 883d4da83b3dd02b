#include "clientframe/ClientFrameTypes.h"

#include "engine/runtime/EngineTypes.h"

namespace Com::Ostrel::OstrelClientFrame {

void registerClientFrameTypes() { engine::registerEngineTypes(); }

}  // namespace Com::Ostrel::OstrelClientFrame
