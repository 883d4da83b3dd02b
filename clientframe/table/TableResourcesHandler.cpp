#include "clientframe/table/TableResourcesHandler.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "clientframe/resources/AppResources.h"
#include "clientframe/table/XMLHandle.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::shared_ptr<const DynValue> TableResourcesHandler::givehashfortablename(const std::string& tablename,
                                                                            const std::string& tablekey) {
    AppResources* resources = AppResources::Instance.get();
    if (!resources) return nullptr;
    const auto* found = resources->xmlhash.get(tablename);
    if (!found || !*found) return nullptr;
    // Hold the document while reading it: a record hook may load tables meanwhile.
    std::shared_ptr<pugi::xml_document> doc = *found;
    auto keyed = std::make_shared<const DynValue>(XMLHandle::givexmlforkeyhash(*doc, tablekey));
    tablehash.insert_or_assign(tablename, keyed);
    return keyed;
}

void TableResourcesHandler::notLoaded(const std::string& tablename) { engine::Log::Error("数据表未加载：{0}", tablename); }

void TableResourcesHandler::logDuplicate(const std::string& tablename, const std::string& key) {
    engine::Log::Info("{0}检测到重复的Key{1}，覆盖对象", tablename, key);
}

void TableResourcesHandler::logUnregistered(const std::string& tablename) {
    engine::Log::Error("Table {0}: the record class has no field table; no records are built", tablename);
}

std::int32_t TableResourcesHandler::parseKey(const std::string& tablename, const std::string& keyText) {
    try {
        return static_cast<std::int32_t>(parseInteger(keyText, 32));
    } catch (const std::exception& e) {
        throw TableBuildError(fmt::format("table {}: the key \"{}\" is not a 32-bit integer ({})", tablename, keyText,
                                          e.what()));
    }
}

std::int64_t TableResourcesHandler::parseInteger(std::string_view text, std::size_t bits) {
    const std::int64_t v = DynValue::parseInteger(text);
    if (bits < 64) {
        const std::int64_t hi = (std::int64_t{1} << (bits - 1)) - 1;
        const std::int64_t lo = -hi - 1;
        if (v < lo || v > hi) {
            throw engine::FieldError(fmt::format("\"{}\" is out of range for a {}-bit integer", text, bits));
        }
    }
    return v;
}

double TableResourcesHandler::parseDouble(std::string_view text) {
    const std::string_view t = trim(text);
    // The same shape as a single: digits with an optional sign, "." and exponent.
    bool ok = !t.empty();
    for (char c : t) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) ok = false;
    }
    double out = 0;
    if (ok) {
        std::string_view digits = t;
        if (digits.front() == '+') digits.remove_prefix(1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        ok = ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(out);
    }
    if (!ok) throw engine::FieldError(fmt::format("\"{}\" is not a decimal number", text));
    return out;
}

DynValue TableResourcesHandler::loadedJsonTable(const std::string& tablename) {
    AppResources* resources = AppResources::Instance.get();
    const DynValue* found = resources ? resources->jsonhash.get(tablename) : nullptr;
    if (!found) throw TableBuildError("JSON table not loaded: " + tablename);
    return *found;
}

std::vector<std::string> TableResourcesHandler::loadedXmlTables(const std::string& prefix) {
    std::vector<std::string> out;
    AppResources* resources = AppResources::Instance.get();
    if (!resources) return out;
    for (const auto& entry : resources->xmlhash) {
        if (entry.first.starts_with(prefix)) out.push_back(entry.first);
    }
    return out;
}

std::optional<std::string> TableResourcesHandler::givePropFromTable(const std::string& tablename, std::int32_t key,
                                                                    const std::string& fieldname) const {
    const auto* table = tablehash.get(tablename);
    if (!table || !*table) return std::nullopt;
    const DynValue* row = (*table)->find(std::to_string(key));
    if (!row) return std::nullopt;
    const DynValue* cell = row->find(fieldname);
    if (!cell) return std::nullopt;
    return cell->asText();
}

std::vector<std::int32_t> TableResourcesHandler::giveListFromTable(const std::string& tableName, std::int32_t tableKey,
                                                                   const std::string& fieldname) const {
    auto cell = givePropFromTable(tableName, tableKey, fieldname);
    if (!cell) return {};
    return StringToIntList(*cell);
}

const DynValue& TableResourcesHandler::requireRow(const std::string& tablename, std::int32_t key) const {
    const auto* table = tablehash.get(tablename);
    if (!table || !*table) throw TableBuildError("setPropToObject: table " + tablename + " has not been built");
    const DynValue* row = (*table)->find(std::to_string(key));
    if (!row) throw TableBuildError(fmt::format("setPropToObject: table {} has no row {}", tablename, key));
    return *row;
}

std::vector<std::int32_t> TableResourcesHandler::StringToIntList(std::string_view str, char fg) {
    return StringToList<std::int32_t>(str, fg, [](std::string_view s) { return static_cast<std::int32_t>(parseInteger(s, 32)); });
}

std::vector<std::int64_t> TableResourcesHandler::StringToLongList(std::string_view str, char fg) {
    return StringToList<std::int64_t>(str, fg, [](std::string_view s) { return parseInteger(s, 64); });
}

std::vector<float> TableResourcesHandler::StringToFloatList(std::string_view str, char fg) {
    return StringToList<float>(str, fg, [](std::string_view s) { return DynValue::parseSingle(s); });
}

std::vector<std::string> TableResourcesHandler::StringToStringList(std::string_view str, char fg) {
    return StringToList<std::string>(str, fg, [](std::string_view s) { return std::string(s); });
}

glm::vec3 TableResourcesHandler::StringToVector3(std::string_view str) {
    if (str.empty()) return glm::vec3(0);
    const auto pieces = StringToStringList(str);
    if (pieces.size() == 2) return glm::vec3(DynValue::parseSingle(pieces[0]), DynValue::parseSingle(pieces[1]), 0);
    if (pieces.size() == 3) {
        return glm::vec3(DynValue::parseSingle(pieces[0]), DynValue::parseSingle(pieces[1]),
                         DynValue::parseSingle(pieces[2]));
    }
    return glm::vec3(0);
}

glm::vec2 TableResourcesHandler::StringToVector2(std::string_view str) {
    if (str.empty()) return glm::vec2(0);
    const auto pieces = StringToStringList(str);
    if (pieces.size() == 2) return glm::vec2(DynValue::parseSingle(pieces[0]), DynValue::parseSingle(pieces[1]));
    engine::Log::Error("StringToVector2传入的字符串格式错误{0}", str);
    return glm::vec2(0);
}

}  // namespace Com::Ostrel::OstrelClientFrame
