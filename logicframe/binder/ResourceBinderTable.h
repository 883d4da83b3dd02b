#pragma once
// A row of the table "resourcebinder": a named list of packs and tables that are loaded
// together (a content group's name, or "NormalRes" for the start-up set).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::WebARLogicFrame {

class ResourceBinderTable {
public:
    using NameList = std::optional<std::vector<std::string>>;

    inline static std::vector<std::string> fieldarr{"name", "respack", "xml", "json", "txt"};
    std::string name;
    // From the columns "respack", "xml", "json", "txt" split at ","; absent when the column
    // is missing, one empty name for an empty cell.
    NameList respacks, xmls, jsons, txts;

    // Binder key to record; absent until the binder table is built.
    inline static std::optional<OstrelClientFrame::StringRecordDictionary<ResourceBinderTable>> ResourceBinderTables;

    std::string respack() const;
    void respack(std::string cell);
    std::string xml() const;
    void xml(std::string cell);
    std::string json() const;
    void json(std::string cell);
    std::string txt() const;
    void txt(std::string cell);

    static void registerRecord();
};

}  // namespace Com::Ostrel::WebARLogicFrame
