/*
 * Registers the display row's fields with the type registry under their column names. Cells are
 * stored here as written; a leading "_" is expanded later, when DisplayAnimalWorldData reads them.
 */
#include "app/modules/animal/DisplayAnimalWorldDataTable.h"

#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

// The names match those in fieldarr; a new column needs its field, its entry there and its line
// here.
void DisplayAnimalWorldDataTable::registerRecord() {
    engine::TypeRegistry::instance()
        .record<DisplayAnimalWorldDataTable>("DisplayAnimalWorldDataTable")
        .field("id", &DisplayAnimalWorldDataTable::id)
        .field("name", &DisplayAnimalWorldDataTable::name)
        .field("tname", &DisplayAnimalWorldDataTable::tname)
        .field("modelname", &DisplayAnimalWorldDataTable::modelname)
        .field("titleicon", &DisplayAnimalWorldDataTable::titleicon)
        .field("bionicicon", &DisplayAnimalWorldDataTable::bionicicon)
        .field("titlesound", &DisplayAnimalWorldDataTable::titlesound)
        .field("bionicsound", &DisplayAnimalWorldDataTable::bionicsound)
        .field("callsound", &DisplayAnimalWorldDataTable::callsound);
}

}  // namespace Com::Ostrel::App
