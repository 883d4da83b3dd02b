/*
 * Indexes display-info rows by group and by target name as they are built, and converts their list
 * columns to and from cell text. The indexes are static and outlive a single table build, so
 * initData has to cope with rows it has seen before.
 */
#include "logicframe/catalog/DisplayinfoTable.h"

#include <algorithm>

#include "clientframe/table/TableResourcesHandler.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::WebARLogicFrame {

// Reads id, group and name, so these must be filled before the call. The first row of a group
// creates its list.
void DisplayinfoTable::initData() {
    // A rebuild meets the same rows again: an id is listed once per group.
    std::vector<std::int32_t>& ids = idsForGroup[group];
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    if (!BinderNameTable.contains(name)) {
        // Stores a copy, so later changes to this row do not show in the map. A rebuilt row does
        // not replace it either.
        BinderNameTable.insert_or_assign(name, std::make_shared<DisplayinfoTable>(*this));
    }
}

std::vector<std::string> DisplayinfoTable::splitCell(const std::string& cell) {
    // Handled here so that an empty cell gives one empty name whatever the general splitter does
    // with empty text.
    if (cell.empty()) return {std::string()};
    return OstrelClientFrame::TableResourcesHandler::StringToStringList(cell);
}

std::string DisplayinfoTable::joinCell(const std::vector<std::string>& list) {
    std::string out;
    // The comma goes before each name except the first: {"a", "b"} gives "a,b".
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
    return out;
}

void DisplayinfoTable::registerRecord() {
    using D = DisplayinfoTable;
    using Get = std::string (D::*)() const;
    using Set = void (D::*)(std::string);
    // List columns are registered as properties, so that setting one from text runs splitCell.
    engine::TypeRegistry::instance()
        .record<D>("DisplayinfoTable")
        .field("id", &D::id)
        .field("group", &D::group)
        .field("index", &D::index)
        .field("name", &D::name)
        .field("info", &D::info)
        .property("targetfile", static_cast<Get>(&D::targetfile), static_cast<Set>(&D::targetfile))
        .field("type", &D::type)
        .field("productId", &D::productId)
        .field("productName", &D::productName)
        .property("binderab", static_cast<Get>(&D::binderab), static_cast<Set>(&D::binderab))
        .property("binderxml", static_cast<Get>(&D::binderxml), static_cast<Set>(&D::binderxml))
        .property("bindertxt", static_cast<Get>(&D::bindertxt), static_cast<Set>(&D::bindertxt))
        .property("binderjson", static_cast<Get>(&D::binderjson), static_cast<Set>(&D::binderjson));
}

}  // namespace Com::Ostrel::WebARLogicFrame
