/*
 * Registers the content-group record, tying column names to its members; id is registered too,
 * although fieldarr does not list it.
 */
#include "logicframe/catalog/ContentGroupTable.h"

#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::WebARLogicFrame {

void ContentGroupTable::registerRecord() {
    engine::TypeRegistry::instance()
        .record<ContentGroupTable>("ContentGroupTable")
        .field("id", &ContentGroupTable::id)
        .field("displayname", &ContentGroupTable::displayname)
        .field("name", &ContentGroupTable::name)
        .field("logicScene", &ContentGroupTable::logicScene);
}

}  // namespace Com::Ostrel::WebARLogicFrame
