/*
 * Builds the menu views and resolves each menu's group ids into scenes, resource names and an
 * overall update state. Data is looked up from menu to group ids to content-group records at each
 * call. TryUpdateRes is strict about unknown ids and updateState relies on it, while logicScenes
 * skips them.
 */
#include "logicframe/catalog/MenuData.h"

#include <algorithm>

#include "clientframe/update/UpdateResourceManager.h"
#include "logicframe/catalog/TableData.h"

namespace Com::Ostrel::WebARLogicFrame {

using OstrelClientFrame::UpdateState;

void MenuData::InitMenuData() {
    MenuDataDic.clear();
    MenuDatas.clear();
    const auto& menus = TableData::Instance().MenuTablehash;
    if (!menus) return;
    std::vector<std::int32_t> ids;
    ids.reserve(menus->size());
    for (const auto& entry : *menus) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    for (std::int32_t menuId : ids) {
        // Rebuilding makes new views, so isLoadOver starts as false again, and a view kept from
        // before is no longer the one in the lists.
        auto view = std::make_shared<MenuData>(menuId);
        MenuDataDic.insert_or_assign(menuId, view);
        MenuDatas.push_back(view);
    }
}

std::shared_ptr<MenuTable> MenuData::table() const {
    const auto& menus = TableData::Instance().MenuTablehash;
    if (!menus) return nullptr;
    const auto* row = menus->get(id);
    return row ? *row : nullptr;
}

std::string MenuData::name() const {
    auto t = table();
    return t ? t->name : std::string();
}

std::string MenuData::icon() const {
    auto t = table();
    return t ? t->icon : std::string();
}

std::optional<std::vector<std::int32_t>> MenuData::Groupids() const {
    auto t = table();
    // Absent covers both a missing record and a record without a group list.
    if (!t) return std::nullopt;
    return t->Groupids;
}

std::string MenuData::web() const {
    auto t = table();
    return t ? t->web : std::string();
}

namespace {
// The pointer is borrowed from the table's record, so use it at once and do not keep it across a
// catalog rebuild.
const ContentGroupTable* groupOf(std::int32_t groupId) {
    const auto& groups = TableData::Instance().ContentGroupTablehash;
    if (!groups) return nullptr;
    const auto* row = groups->get(groupId);
    return row && *row ? row->get() : nullptr;
}
}  // namespace

std::optional<std::vector<std::string>> MenuData::logicScenes() const {
    auto t = table();
    if (!t || !t->Groupids) return std::nullopt;
    std::vector<std::string> out;
    for (std::int32_t groupId : *t->Groupids) {
        // Skipped ids leave no gap, so positions here may not match Groupids. A group without a
        // scene still adds an empty string.
        if (const ContentGroupTable* g = groupOf(groupId)) out.push_back(g->logicScene);
    }
    return out;
}

bool MenuData::TryUpdateRes(std::optional<std::vector<std::string>>& result) const {
    result.reset();
    auto t = table();
    if (!t || !t->Groupids) return false;
    std::vector<std::string> names;
    for (std::int32_t groupId : *t->Groupids) {
        const ContentGroupTable* g = groupOf(groupId);
        // One unknown id fails the whole menu. The names are gathered in a local list, so result
        // stays absent rather than half filled.
        if (!g) return false;
        names.push_back(g->name);
    }
    result = std::move(names);
    return true;
}

UpdateState MenuData::updateState() const {
    std::optional<std::vector<std::string>> names;
    if (!TryUpdateRes(names)) return UpdateState::None;
    // A menu whose group list is present but empty keeps this value.
    UpdateState state = UpdateState::Normal;
    for (const auto& key : *names) {
        const UpdateState s = OstrelClientFrame::UpdateResourceManager::CheckUpdateResource(key);
        // The comparison relies on the numeric order of UpdateState: a lower value replaces the
        // current one, and a value above Normal has no effect.
        if (static_cast<std::int32_t>(s) < static_cast<std::int32_t>(state)) state = s;
    }
    return state;
}

}  // namespace Com::Ostrel::WebARLogicFrame
