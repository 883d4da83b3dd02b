/*
 * Keeps the kite rows in one shared object: a guarded load fills an optional dictionary keyed by
 * the "name" column, lookups read from it, and a reset empties it until the next load.
 */
#include "app/modules/kite/ARKiteTableData.h"

#include "app/modules/base/ModuleTables.h"

namespace Com::Ostrel::App {

ARKiteTableData& ARKiteTableData::Instance() {
    static ARKiteTableData instance;
    return instance;
}

void ARKiteTableData::initTableData() {
    guardTableLoad([this] { createtablehashforxml<KiteInfoDataTable>(kTableName, "name", "name", displayKiteInfoDataTable); });
}

std::shared_ptr<KiteInfoDataTable> ARKiteTableData::row(const std::string& name) const {
    return rowOf(displayKiteInfoDataTable, name);
}

void ARKiteTableData::ResetForRun() { Instance().displayKiteInfoDataTable.reset(); }

}  // namespace Com::Ostrel::App
