#pragma once
// How the colouring modules' table sets read their one table each: keyed by the text column
// "name". A structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}" and passed
// on, so that the module that asked does not start.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "clientframe/table/TableResourcesHandler.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::App::TuTuLeTables {

template <class Row>
void load(const std::string& table, std::optional<OstrelClientFrame::StringRecordDictionary<Row>>& rows) {
    try {
        OstrelClientFrame::TableResourcesHandler::createtablehashforxml<Row>(table, "name", "name", rows);
    } catch (const std::exception& e) {
        engine::Log::Error("装载表数据出错，检查XML数据表结构存在问题{0}", e.what());
        throw;
    }
}

template <class Row>
std::shared_ptr<Row> find(const std::optional<OstrelClientFrame::StringRecordDictionary<Row>>& rows, const std::string& name) {
    if (!rows) return nullptr;
    const auto* row = rows->get(name);
    return row ? *row : nullptr;
}

}  // namespace Com::Ostrel::App::TuTuLeTables
