#pragma once
// The animal cards' tables: the display rows of every loaded table whose name begins with
// "displayanimalworlddata_" (by target name), and the placement rows of those beginning with
// "animalworldmodeldata_" (by id). Several tables of a prefix merge into one dictionary.
#include <optional>

#include "app/modules/animal/AnimalWorldModelDataTable.h"
#include "app/modules/animal/DisplayAnimalWorldDataTable.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class AnimalTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kDisplayPrefix = "displayanimalworlddata_";
    static constexpr const char* kModelPrefix = "animalworldmodeldata_";

    // The one table set, for the whole run.
    static AnimalTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<DisplayAnimalWorldDataTable>> displayAnimalWorldDataTablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<AnimalWorldModelDataTable>> animalWorldModelDataTable;

    // Builds both; a structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}"
    // and the dictionaries keep what was built before it.
    void initTableData();

    // The display row of a target, or nullptr.
    std::shared_ptr<DisplayAnimalWorldDataTable> displayRow(const std::string& name) const;
    // The placement row of an id, or nullptr.
    std::shared_ptr<AnimalWorldModelDataTable> modelRow(std::int32_t id) const;

    // Forgets every built row (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
