/*
 * Collects the calendar's loaded tables by name and builds two dictionaries from them, display
 * rows by target name and placement rows by id. A page is looked up in two steps: displayRow gives
 * the row, whose id then leads to modelRow.
 */
#include "app/modules/skyrili/LookSkyRiliTableData.h"

#include "app/modules/base/ModuleTables.h"

namespace Com::Ostrel::App {

LookSkyRiliTableData& LookSkyRiliTableData::Instance() {
    static LookSkyRiliTableData instance;
    return instance;
}

bool LookSkyRiliTableData::inFamily(const std::string& tableName, const std::string& family) {
    if (tableName.compare(0, family.size(), family) != 0) return false;
    // For "displaylookskyrilidata", the name "displaylookskyrilidata_skycalendar" passes and
    // "displaylookskyrilidata2" does not. The prefix test above has already rejected shorter
    // names, so the index is in range.
    return tableName.size() == family.size() || tableName[family.size()] == '_';
}

std::vector<std::string> LookSkyRiliTableData::familyTables(const std::string& family) {
    std::vector<std::string> names;
    const LoadedTables loaded = loadedTables ? loadedTables() : LoadedTables{};
    if (!loaded.xml) return names;
    for (const auto& [name, document] : *loaded.xml) {
        if (document && inFamily(name, family)) names.push_back(name);
    }
    return names;
}

void LookSkyRiliTableData::initTableData() {
    // Both loops share one guard, so an error thrown from the display tables also skips the
    // placement tables.
    guardTableLoad([this] {
        for (const auto& name : familyTables(kDisplayFamily)) {
            createtablehashforxml<DisplayLookSkyRiliDataTable>(name, "name", "name", displayLookSkyRiliDataTablehash);
        }
        for (const auto& name : familyTables(kModelFamily)) {
            createtablehashforxml<LookSkyRiliModelDataTable>(name, "id", "id", lookSkyRiliModelDataTable);
        }
    });
}

std::shared_ptr<DisplayLookSkyRiliDataTable> LookSkyRiliTableData::displayRow(const std::string& name) const {
    return rowOf(displayLookSkyRiliDataTablehash, name);
}

std::shared_ptr<LookSkyRiliModelDataTable> LookSkyRiliTableData::modelRow(std::int32_t id) const {
    return rowOf(lookSkyRiliModelDataTable, id);
}

void LookSkyRiliTableData::ResetForRun() {
    LookSkyRiliTableData& t = Instance();
    t.displayLookSkyRiliDataTablehash.reset();
    t.lookSkyRiliModelDataTable.reset();
}

}  // namespace Com::Ostrel::App
