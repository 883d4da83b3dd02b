/*
 * Registers the display row type with the engine's type registry, pairing each column name in
 * fieldarr with the member that holds its cell.
 */
#include "app/modules/aerospacemouse/DisplayAerospaceMouseDataTable.h"

#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void DisplayAerospaceMouseDataTable::registerRecord() {
    using Self = DisplayAerospaceMouseDataTable;
    engine::TypeRegistry::instance()
        .record<Self>("DisplayAerospaceMouseDataTable")
        .field("id", &Self::id)
        .field("name", &Self::name)
        .field("modelname", &Self::modelname);
}

}  // namespace Com::Ostrel::App
