/*
 * Merges the animal cards' tables into two dictionaries and looks rows up in them, display rows by
 * target name and placement rows by id.
 */
#include "app/modules/animal/AnimalTableData.h"

#include "app/modules/base/ModuleTables.h"

namespace Com::Ostrel::App {

AnimalTableData& AnimalTableData::Instance() {
    static AnimalTableData instance;
    return instance;
}

void AnimalTableData::initTableData() {
    guardTableLoad([this] {
        // The underscore is part of the prefix: a table named "displayanimalworlddata_2" is taken,
        // one named "displayanimalworlddata" is not.
        createtablehashforxmlfromprefix<DisplayAnimalWorldDataTable>(kDisplayPrefix, "name", "name",
                                                                     displayAnimalWorldDataTablehash);
        createtablehashforxmlfromprefix<AnimalWorldModelDataTable>(kModelPrefix, "id", "id", animalWorldModelDataTable);
    });
}

std::shared_ptr<DisplayAnimalWorldDataTable> AnimalTableData::displayRow(const std::string& name) const {
    return rowOf(displayAnimalWorldDataTablehash, name);
}

std::shared_ptr<AnimalWorldModelDataTable> AnimalTableData::modelRow(std::int32_t id) const {
    return rowOf(animalWorldModelDataTable, id);
}

// Drops the dictionaries, not the instance; until initTableData() runs again there are no rows to
// find.
void AnimalTableData::ResetForRun() {
    AnimalTableData& t = Instance();
    t.displayAnimalWorldDataTablehash.reset();
    t.animalWorldModelDataTable.reset();
}

}  // namespace Com::Ostrel::App
