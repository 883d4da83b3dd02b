/*
 * Converts a menu row's group ids between cell text and integers, and registers the record's
 * columns by name.
 */
#include "logicframe/catalog/MenuTable.h"

#include "clientframe/table/TableResourcesHandler.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::WebARLogicFrame {

std::string MenuTable::groupids() const {
    std::string out;
    // An absent list and an empty one both give empty text; ids 3, 5 and 8 give "3,5,8".
    if (!Groupids) return out;
    for (std::size_t i = 0; i < Groupids->size(); ++i) out += (i ? "," : "") + std::to_string((*Groupids)[i]);
    return out;
}

void MenuTable::groupids(std::string cell) { Groupids = OstrelClientFrame::TableResourcesHandler::StringToIntList(cell); }

void MenuTable::registerRecord() {
    // isdisplaymenu is not registered, so it keeps its default when a row is filled through these
    // columns.
    engine::TypeRegistry::instance()
        .record<MenuTable>("MenuTable")
        .field("id", &MenuTable::id)
        .field("name", &MenuTable::name)
        .field("icon", &MenuTable::icon)
        .property("groupids", static_cast<std::string (MenuTable::*)() const>(&MenuTable::groupids),
                  static_cast<void (MenuTable::*)(std::string)>(&MenuTable::groupids))
        .field("web", &MenuTable::web);
}

}  // namespace Com::Ostrel::WebARLogicFrame
