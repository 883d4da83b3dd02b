#pragma once
// The season cards' table set: the rows of the table "seasoninfo" (that name exactly), by id.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/modules/season/SeasonInfoTable.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class SeasonTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kTableName = "seasoninfo";

    // The one table set, for the whole run.
    static SeasonTableData& Instance();

    std::optional<OstrelClientFrame::IntRecordDictionary<SeasonInfoTable>> SeasonInfoTablehash;

    // Builds the rows; a structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}".
    void initTableData();
    // The row of an id, or nullptr.
    std::shared_ptr<SeasonInfoTable> row(std::int32_t id) const;

    // Forgets every built row (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
