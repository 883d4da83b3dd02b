#pragma once
// The dinosaur pages' table "tutule_dinosaur", one row per page, by target name.
#include <memory>
#include <optional>
#include <string>

#include "app/colouring/DinosaurTuTuLeInfoTableData.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class ARTuTuLeDinosaurTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kTableName = "tutule_dinosaur";

    // The one table set, for the whole run.
    static ARTuTuLeDinosaurTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<DinosaurTuTuLeInfoTableData>> displayDinosaurTuTuLeInfoTableData;

    // Builds the rows; a structural error is logged and raised again (std::exception).
    void initTableData();
    // The row of a page, or nullptr.
    std::shared_ptr<DinosaurTuTuLeInfoTableData> row(const std::string& name) const;

    // Forgets every built row (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
