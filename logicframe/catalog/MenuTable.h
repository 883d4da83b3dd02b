#pragma once
// A row of the catalog table "menu": one entry of the main window's menu.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Com::Ostrel::WebARLogicFrame {

class MenuTable {
public:
    inline static std::vector<std::string> fieldarr{"name", "icon", "groupids", "web"};
    std::int32_t id = 0;
    std::string name;
    // Icon name (fetched with AppResources::GiveUIcon).
    std::string icon;
    // Content-group ids, from the column "groupids" ("," separated); absent when the row
    // has no such column.
    std::optional<std::vector<std::int32_t>> Groupids;
    std::string web;
    // Not read from the table.
    bool isdisplaymenu = false;

    std::string groupids() const;
    void groupids(std::string cell);

    static void registerRecord();
};

}  // namespace Com::Ostrel::WebARLogicFrame
