#pragma once
// The kites' table set: the rows of the table "kiteinfo" (that name exactly), by target name.
#include <memory>
#include <optional>
#include <string>

#include "app/modules/kite/KiteInfoDataTable.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class ARKiteTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kTableName = "kiteinfo";

    // The one table set, for the whole run.
    static ARKiteTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<KiteInfoDataTable>> displayKiteInfoDataTable;

    // Builds the rows; a structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}".
    void initTableData();
    // The row of a target, or nullptr.
    std::shared_ptr<KiteInfoDataTable> row(const std::string& name) const;

    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
