/*
 * Builds two in-memory dictionaries from the loaded XML tables and answers lookups in them for the
 * one shared instance. Display rows are found by target name, and the id of such a row then leads
 * to its placement row. Until initTableData has built a dictionary, and again after ResetForRun,
 * lookups in it give nullptr.
 */
#include "app/modules/animal/AnimalTableData.h"

#include <exception>

#include "engine/core/Log.h"

namespace Com::Ostrel::App {

AnimalTableData& AnimalTableData::Instance() {
    static AnimalTableData instance;
    return instance;
}

void AnimalTableData::initTableData() {
    try {
        // An exception from this call skips the next one, so the placement rows then stay unbuilt
        // as well.
        createtablehashforxmlfromprefix<DisplayAnimalWorldDataTable>(kDisplayPrefix, "name", "name",
                                                                     displayAnimalWorldDataTablehash);
        createtablehashforxmlfromprefix<AnimalWorldModelDataTable>(kModelPrefix, "id", "id", animalWorldModelDataTable);
    } catch (const std::exception& e) {
        engine::Log::Error("装载表数据出错，检查XML数据表结构存在问题{0}", e.what());
    }
}

std::shared_ptr<DisplayAnimalWorldDataTable> AnimalTableData::displayRow(const std::string& name) const {
    if (!displayAnimalWorldDataTablehash) return nullptr;
    // The dictionary gives a pointer to the stored shared pointer, null for an unknown name.
    const auto* row = displayAnimalWorldDataTablehash->get(name);
    return row ? *row : nullptr;
}

std::shared_ptr<AnimalWorldModelDataTable> AnimalTableData::modelRow(std::int32_t id) const {
    if (!animalWorldModelDataTable) return nullptr;
    const auto* row = animalWorldModelDataTable->get(id);
    return row ? *row : nullptr;
}

void AnimalTableData::ResetForRun() {
    AnimalTableData& t = Instance();
    t.displayAnimalWorldDataTablehash.reset();
    t.animalWorldModelDataTable.reset();
}

}  // namespace Com::Ostrel::App
