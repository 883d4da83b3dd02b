#pragma once
// A row of a catalog table whose name begins with "displayinfo_": one printed product the
// camera recognises, named by its target name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::WebARLogicFrame {

class DisplayinfoTable {
public:
    using NameList = std::optional<std::vector<std::string>>;

    inline static std::vector<std::string> fieldarr{"group", "index", "name", "info", "targetfile", "type",
                                                    "productId", "productName", "binderab", "binderxml",
                                                    "bindertxt", "binderjson"};
    std::int32_t id = 0;
    std::int32_t group = 0;
    std::int32_t index = 0;
    // The target name.
    std::string name;
    std::string info;
    // From "targetfile": an image's extension, or a model file and its extra files.
    std::vector<std::string> Targetfiles;
    // "image" or "model".
    std::string type;
    std::int32_t productId = 0;
    std::string productName;
    // Packs and tables of this target only; absent when the column is missing.
    NameList BinderRespack, BinderXml, BinderTxt, BinderJson;

    // Group id to its display-info ids, in the order the rows were first built.
    inline static engine::OrderedMap<std::int32_t, std::vector<std::int32_t>> idsForGroup;
    // Target name to the first record built for it.
    inline static engine::OrderedMap<std::string, std::shared_ptr<DisplayinfoTable>> BinderNameTable;

    // Once per built row: the id joins its group's list (once), the record joins
    // BinderNameTable unless the name is there already.
    void initData();

    // A list cell split at ","; an empty cell is one empty name.
    static std::vector<std::string> splitCell(const std::string& cell);
    static std::string joinCell(const std::vector<std::string>& list);
    static std::string joinCell(const NameList& list) { return list ? joinCell(*list) : std::string(); }

    std::string targetfile() const { return joinCell(Targetfiles); }
    void targetfile(std::string cell) { Targetfiles = splitCell(cell); }
    std::string binderab() const { return joinCell(BinderRespack); }
    void binderab(std::string cell) { BinderRespack = splitCell(cell); }
    std::string binderxml() const { return joinCell(BinderXml); }
    void binderxml(std::string cell) { BinderXml = splitCell(cell); }
    std::string bindertxt() const { return joinCell(BinderTxt); }
    void bindertxt(std::string cell) { BinderTxt = splitCell(cell); }
    std::string binderjson() const { return joinCell(BinderJson); }
    void binderjson(std::string cell) { BinderJson = splitCell(cell); }

    static void registerRecord();
};

}  // namespace Com::Ostrel::WebARLogicFrame
