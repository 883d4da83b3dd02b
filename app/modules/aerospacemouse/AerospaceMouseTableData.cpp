/*
 * Fills two dictionaries from the loaded tables and looks rows up in them. A display row is found
 * by target name, and its id is then the key of the placement row.
 */
#include "app/modules/aerospacemouse/AerospaceMouseTableData.h"

#include "app/modules/base/ModuleTables.h"

namespace Com::Ostrel::App {

AerospaceMouseTableData& AerospaceMouseTableData::Instance() {
    static AerospaceMouseTableData instance;
    return instance;
}

void AerospaceMouseTableData::initTableData() {
    // The display table is built first, so an exception thrown there skips the placement table.
    guardTableLoad([this] {
        createtablehashforxml<DisplayAerospaceMouseDataTable>(kDisplayTable, "name", "name",
                                                              displayAerospaceMouseDataTablehash);
        createtablehashforxml<AerospaceMouseModelDataTable>(kModelTable, "id", "id", aerospaceMouseModelDataTable);
    });
}

std::shared_ptr<DisplayAerospaceMouseDataTable> AerospaceMouseTableData::displayRow(const std::string& name) const {
    return rowOf(displayAerospaceMouseDataTablehash, name);
}

std::shared_ptr<AerospaceMouseModelDataTable> AerospaceMouseTableData::modelRow(std::int32_t id) const {
    return rowOf(aerospaceMouseModelDataTable, id);
}

// Empties the dictionaries but keeps the instance, so references from Instance() stay valid; rows
// already handed out live on through their shared_ptr.
void AerospaceMouseTableData::ResetForRun() {
    AerospaceMouseTableData& t = Instance();
    t.displayAerospaceMouseDataTablehash.reset();
    t.aerospaceMouseModelDataTable.reset();
}

}  // namespace Com::Ostrel::App
