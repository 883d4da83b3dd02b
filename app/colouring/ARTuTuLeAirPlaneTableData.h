#pragma once
// The aeroplane pages' table "tutule_ airplane" (with the space), one row per page, by target name.
#include <memory>
#include <optional>
#include <string>

#include "app/colouring/AirPlaneTuTuLeInfoTableData.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class ARTuTuLeAirPlaneTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kTableName = "tutule_ airplane";

    // The one table set, for the whole run.
    static ARTuTuLeAirPlaneTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<AirPlaneTuTuLeInfoTableData>> displayAirPlaneTuTuLeInfoTableData;

    // Builds the rows; a structural error is logged and raised again (std::exception).
    void initTableData();
    // The row of a page, or nullptr.
    std::shared_ptr<AirPlaneTuTuLeInfoTableData> row(const std::string& name) const;

    // Forgets every built row (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
