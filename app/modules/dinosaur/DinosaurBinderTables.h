#pragma once
// Filing a row of the dinosaurs' voice and button tables under its target row and its
// second key: the first row of a pair stays, a later one is logged with `duplicateText`
// ("{0}" the target row, "{1}" the second key) and left out.
#include <cstdint>
#include <string>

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

}  // namespace Com::Ostrel::App
