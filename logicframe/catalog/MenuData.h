#pragma once
// The view of one menu. Every property reads the menu's record by id at each call, so a view
// always shows the latest catalog build.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/update/UpdateState.h"
#include "engine/core/OrderedMap.h"
#include "logicframe/catalog/MenuTable.h"

namespace Com::Ostrel::WebARLogicFrame {

class MenuData {
public:
    explicit MenuData(std::int32_t menuId) : id(menuId) {}

    std::int32_t id = 0;
    // Set by the menu once the menu's resources are loaded.
    bool isLoadOver = false;

    // Menu id to view; all views in ascending id order.
    inline static engine::OrderedMap<std::int32_t, std::shared_ptr<MenuData>> MenuDataDic;
    inline static std::vector<std::shared_ptr<MenuData>> MenuDatas;

    // The views of every built menu, in ascending id order; nothing when the menu table was
    // not built.
    static void InitMenuData();

    // The record (nullptr when the menu is no longer in the table) and its columns.
    std::shared_ptr<MenuTable> table() const;
    std::string name() const;
    std::string icon() const;
    std::optional<std::vector<std::int32_t>> Groupids() const;
    std::string web() const;
    // The logicScene of each of its groups in Groupids order, skipping ids that are not in
    // the content-group table; absent when the menu has no group list.
    std::optional<std::vector<std::string>> logicScenes() const;
    // The smallest state of its groups, starting from Normal; None when TryUpdateRes fails.
    OstrelClientFrame::UpdateState updateState() const;

    // The group names (update and binder keys) in Groupids order; false (and `result`
    // absent) when the menu has no group list or an id is not in the content-group table.
    bool TryUpdateRes(std::optional<std::vector<std::string>>& result) const;
};

}  // namespace Com::Ostrel::WebARLogicFrame
