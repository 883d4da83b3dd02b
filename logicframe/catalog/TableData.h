#pragma once
// The catalog tables: menus, content groups and display infos.
#include <string>

#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::WebARLogicFrame {

class TableData : public OstrelClientFrame::TableResourcesHandler {
public:
    // The one table set, made when first used.
    static TableData& Instance();
    // Builds the catalog from the loaded tables.
    void initTableData();

    // A display text that names a text table: "#" + table name (any number of leading "#")
    // gives that table's whole text. Any other text, a name that is not loaded, or no
    // resource manager gives the text unchanged.
    static std::string CheckRichText(const std::string& displaychar);
};

}  // namespace Com::Ostrel::WebARLogicFrame
