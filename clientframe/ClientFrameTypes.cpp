#include "clientframe/ClientFrameTypes.h"

#include "clientframe/node/GameNode.h"
#include "clientframe/node/UINode.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/EngineTypes.h"

namespace Com::Ostrel::OstrelClientFrame {

void registerClientFrameTypes() {
    engine::registerEngineTypes();
    auto& r = engine::TypeRegistry::instance();
    r.component<GameNode>("GameNode");
    r.component<UINode>("UINode");
}

}  // namespace Com::Ostrel::OstrelClientFrame
