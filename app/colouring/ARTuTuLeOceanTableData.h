#pragma once
// The ocean pages' table "tutule_ocean", one row per page, by target name.
#include <memory>
#include <optional>
#include <string>

#include "app/colouring/OceanTuTuLeInfoTableData.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class ARTuTuLeOceanTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kTableName = "tutule_ocean";

    // The one table set, for the whole run.
    static ARTuTuLeOceanTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<OceanTuTuLeInfoTableData>> displayOceanTuTuLeInfoTableData;

    // Builds the rows; a structural error is logged and raised again (std::exception).
    void initTableData();
    // The row of a page, or nullptr.
    std::shared_ptr<OceanTuTuLeInfoTableData> row(const std::string& name) const;

    // Forgets every built row (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
