#pragma once
// The catalog tables: the asset table, menus, content groups and display infos, built from
// the loaded XML tables "artresmanager", "menu", "contentgroup" and every "displayinfo_"
// table. A rebuild adds to the dictionaries: rows present are replaced by key, new rows join,
// nothing is removed.
#include <optional>
#include <string>

#include "clientframe/table/TableResourcesHandler.h"
#include "logicframe/catalog/ContentGroupTable.h"
#include "logicframe/catalog/DisplayinfoTable.h"
#include "logicframe/catalog/MenuTable.h"

namespace Com::Ostrel::WebARLogicFrame {

class TableData : public OstrelClientFrame::TableResourcesHandler {
public:
    // The one table set, made when first used.
    static TableData& Instance();

    std::optional<OstrelClientFrame::IntRecordDictionary<MenuTable>> MenuTablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<ContentGroupTable>> ContentGroupTablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<DisplayinfoTable>> DisplayinfoTablehash;

    // Builds the asset table into the resource manager, then menus, content groups and
    // display infos. A structural error is logged as
    // "装载表数据出错，检查XML数据表结构存在问题{0}"; it stops the tables after it.
    void initTableData();

    // A display text that names a text table: "#" + table name (any number of leading "#")
    // gives that table's whole text. Any other text, a name that is not loaded, or no
    // resource manager gives the text unchanged.
    static std::string CheckRichText(const std::string& displaychar);

    // Forgets every built table and view (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::WebARLogicFrame
