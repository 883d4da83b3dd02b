/*
 * Makes the asset table's row type known to the engine's type registry, field by field.
 */
#include "clientframe/resources/ResManagerTable.h"

#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::OstrelClientFrame {

void ResManagerTable::registerRecord() {
    engine::TypeRegistry::instance()
        .record<ResManagerTable>("ResManagerTable")
        .field("name", &ResManagerTable::name)
        .field("abname", &ResManagerTable::abname);
}

}  // namespace Com::Ostrel::OstrelClientFrame
