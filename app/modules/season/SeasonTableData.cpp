/*
 * Holds the season rows in one shared object, keyed by the "id" column. Until initTableData has
 * filled the optional dictionary, and again after ResetForRun, there are no rows to find.
 */
#include "app/modules/season/SeasonTableData.h"

#include "app/modules/base/ModuleTables.h"

namespace Com::Ostrel::App {

SeasonTableData& SeasonTableData::Instance() {
    static SeasonTableData instance;
    return instance;
}

void SeasonTableData::initTableData() {
    guardTableLoad([this] { createtablehashforxml<SeasonInfoTable>(kTableName, "id", "id", SeasonInfoTablehash); });
}

std::shared_ptr<SeasonInfoTable> SeasonTableData::row(std::int32_t id) const { return rowOf(SeasonInfoTablehash, id); }

void SeasonTableData::ResetForRun() { Instance().SeasonInfoTablehash.reset(); }

}  // namespace Com::Ostrel::App
