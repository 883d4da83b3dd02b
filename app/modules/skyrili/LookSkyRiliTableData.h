#pragma once
// The sky calendar's tables: the display rows of every loaded table of the family
// "displaylookskyrilidata" (by target name) and the placement rows of the family
// "lookskyrilimodeldata" (by id). A family is every table named "<family>_<anything>", in load
// order, merged into one dictionary; a table named just "<family>" belongs to it too, so a set
// that ships its tables under the bare names is read as well.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/skyrili/DisplayLookSkyRiliDataTable.h"
#include "app/modules/skyrili/LookSkyRiliModelDataTable.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class LookSkyRiliTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kDisplayFamily = "displaylookskyrilidata";
    static constexpr const char* kModelFamily = "lookskyrilimodeldata";

    // The one table set, for the whole run.
    static LookSkyRiliTableData& Instance();

    std::optional<OstrelClientFrame::StringRecordDictionary<DisplayLookSkyRiliDataTable>> displayLookSkyRiliDataTablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<LookSkyRiliModelDataTable>> lookSkyRiliModelDataTable;

    // Builds both; a structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}"
    // and the dictionaries keep what was built before it.
    void initTableData();

    std::shared_ptr<DisplayLookSkyRiliDataTable> displayRow(const std::string& name) const;
    std::shared_ptr<LookSkyRiliModelDataTable> modelRow(std::int32_t id) const;

    // Whether a table name belongs to a family: the family's name itself, or it followed by "_".
    static bool inFamily(const std::string& tableName, const std::string& family);
    // The loaded XML tables of a family, in load order.
    static std::vector<std::string> familyTables(const std::string& family);

    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
