#pragma once
// What the dinosaurs' table rows share: filing a row of the voice and button tables under its
// target row and its second key (the first row of a pair stays, a later one is logged with
// `duplicateText`, "{0}" the target row, "{1}" the second key, and left out), and reading a
// row's free-text columns as vectors.
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

#include "clientframe/table/TableResourcesHandler.h"
#include "engine/core/Log.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

template <class Row>
void fileBinderRow(engine::OrderedMap<std::int32_t, engine::OrderedMap<std::string, Row>>& tables, const Row& row,
                   const std::string& key, const char* duplicateText) {
    auto* rows = tables.get(row.targetid);
    if (!rows) {
        tables.insert(row.targetid, {});
        rows = tables.get(row.targetid);
    }
    if (rows->contains(key)) {
        engine::Log::Info(duplicateText, row.targetid, key);
        return;
    }
    rows->insert(key, row);
}

// Each free-text column ("x,y,z") as a vector under the same name, in the row's order.
inline engine::OrderedMap<std::string, glm::vec3> vectorCells(const engine::OrderedMap<std::string, std::string>& cells) {
    engine::OrderedMap<std::string, glm::vec3> out;
    for (const auto& [name, cell] : cells) out.insert_or_assign(name, OstrelClientFrame::TableResourcesHandler::StringToVector3(cell));
    return out;
}

}  // namespace Com::Ostrel::App
