#pragma once
// The view of one season card's row, by id, and the registries of every card: by id, by target
// name (the set of the module's target keys) and in ascending id order. A view holds no copy:
// every property reads the live row; a view whose row is gone reads empty values.
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/season/SeasonInfoTable.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class SeasonInfo {
public:
    explicit SeasonInfo(std::int32_t rowId) : id(rowId) {}

    std::int32_t id = 0;

    // One view per row, ascending id; by id; by the row's target name. Built by InitSeasonInfo.
    inline static std::vector<std::shared_ptr<SeasonInfo>> displayInfos;
    inline static engine::OrderedMap<std::int32_t, std::shared_ptr<SeasonInfo>> SeasonInfoDicForID;
    inline static engine::OrderedMap<std::string, std::shared_ptr<SeasonInfo>> SeasonInfoDicForName;

    // The registries made anew from the loaded table (left empty when it is not loaded). A
    // second row with a name already filed is not filed by name (logged): the first one keeps it.
    static void InitSeasonInfo();
    // The view of a target name; else "未知的卡片名称：" + name is logged and nullptr given.
    static std::shared_ptr<SeasonInfo> GetNowSeasonInfo(const std::string& name);
    // The view of an id; else "未知的卡片ID：{0}" is logged and nullptr given.
    static std::shared_ptr<SeasonInfo> GetNowSeasonInfo(std::int32_t rowId);
    // Empties the registries (for a fresh run in the same process).
    static void ResetForRun();

    // The row of `id`, or nullptr.
    std::shared_ptr<SeasonInfoTable> table() const;
    std::string name() const { return text(&SeasonInfoTable::name); }
    std::int32_t moduleid() const;
    std::int32_t index() const;
    std::string info() const { return text(&SeasonInfoTable::info); }
    std::string modelprefabname() const { return text(&SeasonInfoTable::modelprefabname); }
    std::string uiprefabname() const { return text(&SeasonInfoTable::uiprefabname); }
    std::string contentuinamea() const { return text(&SeasonInfoTable::contentuinamea); }
    std::string audioa() const { return text(&SeasonInfoTable::audioa); }
    std::string contentuinameb() const { return text(&SeasonInfoTable::contentuinameb); }
    std::string audiob() const { return text(&SeasonInfoTable::audiob); }
    std::string poemuiname() const { return text(&SeasonInfoTable::poemuiname); }
    glm::vec3 modelPos() const;
    glm::vec3 modelAngle() const;
    float modelworldscale() const;

private:
    std::string text(std::string SeasonInfoTable::*member) const;
};

}  // namespace Com::Ostrel::App
