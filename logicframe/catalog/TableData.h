#pragma once
// The catalog tables: menus, content groups and display infos.
namespace Com::Ostrel::WebARLogicFrame {

class TableData {
public:
    // The one table set, made when first used.
    static TableData& Instance();
    // Builds the catalog from the loaded tables.
    void initTableData();
};

}  // namespace Com::Ostrel::WebARLogicFrame
