/*
 * Builds shared views over the loaded season rows and answers lookups by name or id. A view stores
 * only its id and goes back to the table on each property read, so the table has to be loaded
 * before InitSeasonInfo and stay loaded while views are in use.
 */
#include "app/modules/season/SeasonInfo.h"

#include <algorithm>

#include "app/modules/season/SeasonTableData.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::App {

void SeasonInfo::InitSeasonInfo() {
    // Clearing comes before the table check, so a missing table leaves empty registries and not
    // the views of an earlier load.
    ResetForRun();
    const auto& rows = SeasonTableData::Instance().SeasonInfoTablehash;
    if (!rows) return;
    std::vector<std::int32_t> ids;
    for (const auto& [rowId, row] : *rows) ids.push_back(rowId);
    // Sorting fixes which card wins a shared name, whatever order the dictionary gives: the lowest
    // id.
    std::sort(ids.begin(), ids.end());
    for (std::int32_t rowId : ids) {
        auto view = std::make_shared<SeasonInfo>(rowId);
        displayInfos.push_back(view);
        SeasonInfoDicForID.insert_or_assign(rowId, view);
        const std::string name = view->name();
        // With ids 2 and 5 both named "spring", 2 is filed by name and 5 is skipped here, though 5
        // is already in displayInfos and findable by id.
        if (SeasonInfoDicForName.contains(name)) {
            engine::Log::Warning("The season card {0} has the name \"{1}\" of a card before it: it is not recognised by name",
                                 rowId, name);
            continue;
        }
        SeasonInfoDicForName.insert_or_assign(name, view);
    }
}

std::shared_ptr<SeasonInfo> SeasonInfo::GetNowSeasonInfo(const std::string& name) {
    if (const auto* view = SeasonInfoDicForName.get(name)) return *view;
    engine::Log::Error("未知的卡片名称：" + name);
    return nullptr;
}

std::shared_ptr<SeasonInfo> SeasonInfo::GetNowSeasonInfo(std::int32_t rowId) {
    if (const auto* view = SeasonInfoDicForID.get(rowId)) return *view;
    engine::Log::Error("未知的卡片ID：{0}", rowId);
    return nullptr;
}

void SeasonInfo::ResetForRun() {
    displayInfos.clear();
    SeasonInfoDicForID.clear();
    SeasonInfoDicForName.clear();
}

std::shared_ptr<SeasonInfoTable> SeasonInfo::table() const { return SeasonTableData::Instance().row(id); }

std::string SeasonInfo::text(std::string SeasonInfoTable::*member) const {
    auto row = table();
    return row ? (*row).*member : std::string();
}

std::int32_t SeasonInfo::moduleid() const {
    auto row = table();
    return row ? row->moduleid : 0;
}

std::int32_t SeasonInfo::index() const {
    auto row = table();
    return row ? row->index : 0;
}

glm::vec3 SeasonInfo::modelPos() const {
    auto row = table();
    return row ? row->modelPos : glm::vec3(0.0f);
}

glm::vec3 SeasonInfo::modelAngle() const {
    auto row = table();
    return row ? row->modelAngle : glm::vec3(0.0f);
}

float SeasonInfo::modelworldscale() const {
    auto row = table();
    // The fallback is 1 and not 0, which would shrink a model to nothing.
    return row ? row->modelworldscale : 1.0f;
}

}  // namespace Com::Ostrel::App
