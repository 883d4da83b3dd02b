#pragma once
// The mouse pad's tables: the display rows of the table "displayAerospaceMousedata" (by target
// name) and the placement rows of "AerospaceMousemodeldata" (by id). Those names exactly: a
// table whose name only begins with one of them is not read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/modules/aerospacemouse/AerospaceMouseModelDataTable.h"
#include "app/modules/aerospacemouse/DisplayAerospaceMouseDataTable.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class AerospaceMouseTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kDisplayTable = "displayAerospaceMousedata";
    static constexpr const char* kModelTable = "AerospaceMousemodeldata";

    // The one table set, for the whole run.
    static AerospaceMouseTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<DisplayAerospaceMouseDataTable>> displayAerospaceMouseDataTablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<AerospaceMouseModelDataTable>> aerospaceMouseModelDataTable;

    // Builds both; a structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}".
    void initTableData();

    std::shared_ptr<DisplayAerospaceMouseDataTable> displayRow(const std::string& name) const;
    std::shared_ptr<AerospaceMouseModelDataTable> modelRow(std::int32_t id) const;

    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
