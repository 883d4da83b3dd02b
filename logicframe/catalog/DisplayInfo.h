#pragma once
// The view of one display info. Every property reads the record by id at each call.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"
#include "logicframe/catalog/DisplayinfoTable.h"

namespace Com::Ostrel::WebARLogicFrame {

class DisplayInfo {
public:
    using NameList = DisplayinfoTable::NameList;

    explicit DisplayInfo(std::int32_t infoId) : id(infoId) {}

    std::int32_t id = 0;

    // All views in ascending id order; target name to view (the first view keeps a name).
    inline static std::vector<std::shared_ptr<DisplayInfo>> displayInfos;
    inline static engine::OrderedMap<std::string, std::shared_ptr<DisplayInfo>> NowDisplayInfoDic;

    // Recreates both from the whole display-info dictionary; a second view for a name logs
    // "检测到重复的" + name.
    static void InitDisplayInfo();

    std::shared_ptr<DisplayinfoTable> table() const;
    std::int32_t group() const;
    std::int32_t index() const;
    std::string name() const;
    std::string info() const;
    std::vector<std::string> targetfiles() const;
    std::string type() const;
    std::int32_t productId() const;
    std::string productName() const;
    NameList binderRespacks() const;
    NameList binderXmls() const;
    NameList binderTxts() const;
    NameList binderJsons() const;
};

}  // namespace Com::Ostrel::WebARLogicFrame
