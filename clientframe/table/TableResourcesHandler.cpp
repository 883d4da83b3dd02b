/*
 * Reads loaded XML tables in place, converts their cell texts into typed record fields, and keeps
 * a tree of rows by key for each table. A ColumnSet merges the wanted attribute names, readRows
 * fills a grid of pointers into the document, and assignCell and assignKey carry the texts to
 * record fields. keyedDocument registers the document in tablehash only after its rows were read,
 * and KeyedTables builds the tree when somebody first asks for it. givePropFromTable and
 * requireRow look rows up in tablehash, so a table has to be registered there first. The grid owns
 * no text, so the document must be held for as long as its cells are used.
 */
#include "clientframe/table/TableResourcesHandler.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "clientframe/table/XMLHandle.h"
#include "engine/core/Numbers.h"

namespace Com::Ostrel::OstrelClientFrame {

// Builds the keyed tree at once, unlike keyedDocument, and replaces what tablehash held under this
// name. A table that is not loaded gives nullptr and leaves tablehash as it was.
std::shared_ptr<const DynValue> TableResourcesHandler::givehashfortablename(const std::string& tablename,
                                                                            const std::string& tablekey) {
    const XmlTables* xml = tables().xml;
    if (!xml) return nullptr;
    const auto* found = xml->get(tablename);
    if (!found || !*found) return nullptr;
    // Hold the document while reading it: a record hook may load tables meanwhile.
    std::shared_ptr<pugi::xml_document> doc = *found;
    auto keyed = std::make_shared<const DynValue>(XMLHandle::givexmlforkeyhash(*doc, tablekey));
    tablehash.insert_or_assign(tablename, keyed);
    return keyed;
}

void TableResourcesHandler::notLoaded(const std::string& tablename) { engine::Log::Error("数据表未加载：{0}", tablename); }

// Written as information, not as an error: by its text, the later row's object takes the place of
// the earlier one.
void TableResourcesHandler::logDuplicate(const std::string& tablename, const std::string& key) {
    engine::Log::Info("{0}检测到重复的Key{1}，覆盖对象", tablename, key);
}

void TableResourcesHandler::logUnregistered(const std::string& tablename) {
    engine::Log::Error("Table {0}: the record class has no field table; no records are built", tablename);
}

// The cast loses nothing, because parseInteger with 32 bits reads the text as an int32_t before
// widening it. A failure is raised again as TableBuildError so that the message quotes the key.
std::int32_t TableResourcesHandler::parseKey(std::string_view keyText) {
    try {
        return static_cast<std::int32_t>(parseInteger(keyText, 32));
    } catch (const std::exception& e) {
        throw TableBuildError(fmt::format("the key \"{}\" is not a 32-bit integer ({})", keyText, e.what()));
    }
}

// Puts the table's name in front of the message and always throws. XmlTableError keeps its type,
// so callers can still tell a faulty document from a failed build; any other exception becomes
// TableBuildError.
void TableResourcesHandler::rethrowNamed(const std::string& tablename, const std::exception& e) {
    const std::string text = "table " + tablename + ": " + e.what();
    if (dynamic_cast<const XmlTableError*>(&e)) throw XmlTableError(text);
    throw TableBuildError(text);
}

// ---- Keyed tables ----

const KeyedTables::Table& KeyedTables::made(const std::string& name, Table& slot) const {
    // A filled slot is final until it is replaced. An empty one is built from its pending
    // document, if there is one; otherwise the empty slot itself is returned, which is why callers
    // test the pointer inside as well.
    if (slot) return slot;
    auto it = pending_.find(name);
    if (it != pending_.end()) {
        slot = std::make_shared<const DynValue>(XMLHandle::givexmlforkeyhash(*it->second.document, it->second.keyname));
        // Erased only after the tree was built. If the build throws, the slot stays empty and the
        // entry stays pending, so the next read tries again.
        pending_.erase(it);
    }
    return slot;
}

const KeyedTables::Table& KeyedTables::at(const std::string& name) const { return made(name, tables_.at(name)); }

const KeyedTables::Table* KeyedTables::get(const std::string& name) const {
    Table* slot = tables_.get(name);
    return slot ? &made(name, *slot) : nullptr;
}

void KeyedTables::insert_or_assign(const std::string& name, Table table) {
    // A document still waiting under this name is out of date now. Dropping it releases this map's
    // hold on it and keeps it from ever filling the slot.
    pending_.erase(name);
    tables_.insert_or_assign(name, std::move(table));
}

void KeyedTables::insert_or_assign(const std::string& name, std::shared_ptr<const pugi::xml_document> document,
                                   std::string keyname) {
    // The slot is emptied on purpose: made() returns a filled slot unchanged, so a tree left here
    // would hide the new document. Holders of the old shared pointer keep the old tree.
    tables_.insert_or_assign(name, nullptr);
    pending_.insert_or_assign(name, Pending{std::move(document), std::move(keyname)});
}

bool KeyedTables::erase(const std::string& name) {
    pending_.erase(name);
    return tables_.erase(name);
}

void KeyedTables::clear() {
    pending_.clear();
    tables_.clear();
}

KeyedTables::Map::const_iterator KeyedTables::begin() const {
    // Iteration reads the slots directly and does not pass through made(), so whatever is pending
    // is built before the iterator is handed out. Building erases from pending_ only, so the loop
    // over tables_ is not disturbed.
    for (auto& [name, slot] : tables_) made(name, slot);
    return tables_.begin();
}

// ---- Reading a table in place ----

TableResourcesHandler::ColumnSet::ColumnSet(const engine::ClassInfo* info,
                                            const std::vector<const std::vector<std::string>*>& lists,
                                            const std::string& tablekey) {
    auto add = [&](const std::string& name) {
        // The current size is the index the new column will get, because the push_back below
        // follows without another insertion. A name seen before keeps its first index: lists {id,
        // name} and {name, icon} with key id give id 0, name 1, icon 2.
        auto [it, fresh] = index_.try_emplace(name, columns_.size());
        if (!fresh) return it->second;
        Column c;
        c.name = name;
        if (info) {
            const engine::FieldInfo* f = info->findField(name);
            // The field is kept only when it has a setter. The type name is recorded even without
            // one.
            if (f && f->set) c.field = f;
            if (f) c.typeName = OstrelHandler::fieldTypeName(f->type);
        }
        columns_.push_back(std::move(c));
        return columns_.size() - 1;
    };
    for (const auto* list : lists) {
        for (const auto& name : *list) add(name);
    }
    // The key column is added even when no list names it, so readRows can always find a row's key
    // in the grid.
    key_ = add(tablekey);
}

int TableResourcesHandler::ColumnSet::indexOf(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : static_cast<int>(it->second);
}

namespace {

// Two zero-terminated names, compared in line (they are short).
bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    // Equal only if both names ended together; when one is a prefix of the other, one side is zero
    // here and the other is not.
    return *a == *b;
}

// A set of texts that only grows: open addressing over a power-of-two table, kept at most half
// full.
class KeySet {
public:
    // False when the text was there already.
    bool insert(std::string_view key) {
        // Growing before the insertion keeps at least half the slots free, which is what ends the
        // probe loop in place(). With 64 slots, the 33rd key gives 66 > 64 and the table doubles
        // to 128.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        if (!place(slots_, used_, key)) return false;
        ++count_;
        return true;
    }

private:
    // FNV-1a: keys are short.
    static std::size_t hash(std::string_view key) {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
        // The high half is folded into the low one because the mask in place() looks at the low
        // bits only.
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
    static bool place(std::vector<std::string_view>& slots, std::vector<bool>& used, std::string_view key) {
        // Works as a remainder only because the slot count is a power of two, which grow()
        // maintains by starting at 64 and doubling.
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            // Occupancy has its own flags because an empty text is a valid key and could not be
            // told from a free slot by its view.
            if (!used[i]) {
                used[i] = true;
                slots[i] = key;
                return true;
            }
            if (slots[i] == key) return false;
        }
    }
    void grow() {
        const std::size_t n = slots_.empty() ? 64 : slots_.size() * 2;
        std::vector<std::string_view> slots(n);
        std::vector<bool> used(n, false);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            // The result can be ignored: the keys are already distinct, so each one finds a free
            // slot.
            if (used_[i]) place(slots, used, slots_[i]);
        }
        slots_.swap(slots);
        used_.swap(used);
    }
    // Views, not copies: the texts must outlive the set. In readRows they point into the document,
    // which the caller holds.
    std::vector<std::string_view> slots_;
    std::vector<bool> used_;
    std::size_t count_ = 0;
};

// The next element named `name` after `n` below `top`, in document order (the walk of
// XMLHandle::giverows); `n` null starts at the first.
pugi::xml_node nextNamed(const pugi::xml_node& top, pugi::xml_node n, const char* name) {
    // A null node means the start of the walk, so the first child is tested before any step is
    // taken. Later calls step on from the row returned last.
    bool first = !n;
    if (first) n = top.first_child();
    for (;;) {
        if (!first) {
            // Children come before siblings, so an element of the wanted name nested inside
            // another one is found too. Without children the walk climbs until some ancestor has a
            // next sibling, and it ends on reaching top, which is itself never returned.
            if (n.first_child()) {
                n = n.first_child();
            } else {
                while (n && n != top && !n.next_sibling()) n = n.parent();
                if (!n || n == top) return {};
                n = n.next_sibling();
            }
        }
        first = false;
        if (!n) return {};
        if (n.type() == pugi::node_element && sameName(n.name(), name)) return n;
    }
}

}  // namespace

// Guesses the column from the attribute's position, since rows tend to list their attributes in
// the same order. The guess is confirmed by name, so a row in another order costs a map lookup but
// never gets a wrong column. Unknown names are not remembered and give -1 after a lookup each
// time.
int TableResourcesHandler::ColumnSet::indexOfAttribute(const char* name, std::size_t at) const {
    if (at < byPosition_.size()) {
        const int guess = byPosition_[at];
        if (guess >= 0 && sameName(columns_[static_cast<std::size_t>(guess)].name.c_str(), name)) return guess;
    } else {
        byPosition_.resize(at + 1, -1);
    }
    const int found = indexOf(name);
    if (found >= 0) byPosition_[at] = found;
    return found;
}

// The names must be ones the set was built from: the cast would turn the -1 of an unknown name
// into a huge index.
std::vector<std::size_t> TableResourcesHandler::ColumnSet::indicesOf(const std::vector<std::string>& names) const {
    std::vector<std::size_t> out;
    out.reserve(names.size());
    for (const auto& n : names) out.push_back(static_cast<std::size_t>(indexOf(n)));
    return out;
}

void TableResourcesHandler::readRows(const pugi::xml_document& doc, const ColumnSet& columns, const std::string& keyname,
                                     RowCells& out) {
    const pugi::xml_node top = doc.document_element();
    const std::size_t width = columns.size();
    KeySet keys;
    std::vector<const char*> others;  // a row's attributes of no known column
    for (pugi::xml_node row = top ? nextNamed(top, {}, "info") : pugi::xml_node(); row; row = nextNamed(top, row, "info")) {
        const std::size_t r = out.rows++;
        // One flat array holds the grid row by row: with 3 columns, row 2 takes cells 6 to 8. A
        // null cell means that the attribute is absent, while an empty attribute gives a pointer
        // to an empty text.
        out.cells.v.resize(out.cells.v.size() + width, nullptr);
        // Taken anew for each row, because the resize above may move the array.
        const char** cells = out.cells.v.data() + r * width;
        others.clear();
        std::size_t at = 0;
        for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute(), ++at) {
            const char* name = a.name();
            const int c = columns.indexOfAttribute(name, at);
            bool twice = false;
            if (c >= 0) {
                // A cell already set means that this row has named the attribute before, as the
                // row's cells start out null. Attributes outside the columns leave no cell, so
                // their names are compared one by one in others.
                twice = cells[c] != nullptr;
                if (!twice) cells[c] = a.value();
            } else {
                for (const char* o : others) twice = twice || sameName(o, name);
                others.push_back(name);
            }
            if (twice) {
                throw XmlTableError(fmt::format("element <{}> at byte {} has the attribute \"{}\" twice", row.name(),
                                                row.offset_debug(), name));
            }
        }
        const char* key = cells[columns.keyIndex()];
        // A missing key counts as the empty text, so two rows without the key attribute are
        // duplicates as well. Keys are compared as texts here, not as numbers.
        if (!keys.insert(key ? std::string_view(key) : std::string_view())) {
            throw XmlTableError(fmt::format("duplicate key \"{}\" in column \"{}\"", key ? key : "", keyname));
        }
    }
}

std::shared_ptr<const pugi::xml_document> TableResourcesHandler::keyedDocument(const std::string& tablename,
                                                                               const std::string& tablekey,
                                                                               const ColumnSet& columns, RowCells& out) {
    const XmlTables* xml = tables().xml;
    if (!xml) return nullptr;
    const auto* found = xml->get(tablename);
    if (!found || !*found) return nullptr;
    // Held while the rows are read and kept for the keyed table: a record hook may load
    // tables meanwhile.
    std::shared_ptr<const pugi::xml_document> doc = *found;
    // Read before registering: if readRows throws on a repeated attribute or key, tablehash keeps
    // what it had. The returned pointer keeps the texts behind the cells alive.
    readRows(*doc, columns, tablekey, out);
    tablehash.insert_or_assign(tablename, doc, tablekey);
    return doc;
}

// The column must have a field, which is not checked here. The text is parsed before the setter is
// called, so one that does not parse leaves the field untouched; the error is logged and
// swallowed, and the caller can go on with the next cell. Kinds without a case of their own go
// through valuetofield.
void TableResourcesHandler::assignCell(const engine::ClassInfo& info, void* record, const Column& column,
                                       std::string_view text) {
    const engine::FieldInfo& f = *column.field;
    try {
        switch (f.type.kind) {
            case engine::FieldKind::Text: f.set(record, engine::FieldValue(std::string(text))); return;
            case engine::FieldKind::Int16:
            case engine::FieldKind::Int32:
            case engine::FieldKind::Int64: f.set(record, engine::FieldValue(DynValue::parseInteger(text))); return;
            case engine::FieldKind::Float:
                f.set(record, engine::FieldValue(static_cast<double>(DynValue::parseSingle(text))));
                return;
            case engine::FieldKind::Bool: f.set(record, engine::FieldValue(DynValue::parseBoolean(text))); return;
            default: break;
        }
    } catch (const std::exception& e) {
        // The line valuetofield writes for a cell that does not convert.
        engine::Log::Error("变量赋值类型错误:{0}对象{1}变量{2}值{3}\n错误:{4}", column.typeName, info.name, column.name, text,
                           e.what());
        return;
    }
    OstrelHandler::valuetofield(info, record, column.name, DynValue(std::string(text)));
}

void TableResourcesHandler::assignKey(const engine::ClassInfo& info, void* record, const Column& column,
                                      std::int32_t key) {
    // The key column may have no settable member in the record class; then there is nothing to
    // store.
    if (!column.field) return;
    const engine::FieldInfo& f = *column.field;
    try {
        switch (f.type.kind) {
            // A text field gets the decimal form of the parsed number, not the characters of the
            // attribute.
            case engine::FieldKind::Text: f.set(record, engine::FieldValue(std::to_string(key))); return;
            case engine::FieldKind::Int16:
            case engine::FieldKind::Int32:
            case engine::FieldKind::Int64: f.set(record, engine::FieldValue(static_cast<std::int64_t>(key))); return;
            default: break;
        }
    } catch (const std::exception& e) {
        engine::Log::Error("变量赋值类型错误:{0}对象{1}变量{2}值{3}\n错误:{4}", column.typeName, info.name, column.name, key,
                           e.what());
        return;
    }
    OstrelHandler::valuetofield(info, record, column.name, DynValue(key));
}

// The width picks the type that the text is parsed as, and the value is widened to 64 bits only
// afterwards. A failed parse raises FieldError with the parser's own message.
std::int64_t TableResourcesHandler::parseInteger(std::string_view text, std::size_t bits) {
    auto read = [](auto n) -> std::int64_t {
        if (!n) throw engine::FieldError(n.error().text());
        return *n;
    };
    if (bits <= 16) return read(engine::parseNumber<std::int16_t>(text));
    if (bits <= 32) return read(engine::parseNumber<std::int32_t>(text));
    return read(engine::parseNumber<std::int64_t>(text));
}

double TableResourcesHandler::parseDouble(std::string_view text) {
    auto n = engine::parseNumber<double>(text);
    if (!n) throw engine::FieldError(n.error().text());
    return *n;
}

DynValue TableResourcesHandler::loadedJsonTable(const std::string& tablename) {
    const JsonTables* json = tables().json;
    const DynValue* found = json ? json->get(tablename) : nullptr;
    // Tests for a missing entry, not for a null value: a table stored as null is loaded and is
    // returned as such.
    if (!found) throw TableBuildError("JSON table not loaded: " + tablename);
    return *found;
}

std::vector<std::string> TableResourcesHandler::loadedXmlTables(const std::string& prefix) {
    std::vector<std::string> out;
    const XmlTables* xml = tables().xml;
    if (!xml) return out;
    for (const auto& entry : *xml) {
        if (entry.first.starts_with(prefix)) out.push_back(entry.first);
    }
    return out;
}

std::optional<std::string> TableResourcesHandler::givePropFromTable(const std::string& tablename, std::int32_t key,
                                                                    const std::string& fieldname) const {
    const auto* table = tablehash.get(tablename);
    if (!table || !*table) return std::nullopt;
    // Rows are found by the text of their key, so key 7 finds the row written as "7" but not one
    // written as "07". The get above may first build the tree of a table still pending.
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
    // A missing table, row or cell has already given an empty list above, so the caller cannot
    // tell these cases from one another.
    return StringToIntList(*cell);
}

// The throwing counterpart of givePropFromTable's lookup. The reference points into the shared
// tree, so it must not be kept after the table is replaced or erased, unless the caller holds the
// tree as well.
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

namespace {

// The pieces of `str` between "," characters (empty pieces included), at most `max`: the
// count of pieces is returned, the first `max` are stored.
std::size_t splitPieces(std::string_view str, std::string_view* pieces, std::size_t max) {
    std::size_t n = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = str.find(',', start);
        // Pieces beyond max are counted but not stored, so a caller can tell too many from just
        // enough. "1,2" gives 2 pieces, "1," also gives 2 with the second one empty, and "1,2,3,4"
        // with max 3 returns 4.
        if (n < max) pieces[n] = str.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        ++n;
        if (at == std::string_view::npos) return n;
        start = at + 1;
    }
}

}  // namespace

glm::vec3 TableResourcesHandler::StringToVector3(std::string_view str) {
    if (str.empty()) return glm::vec3(0);
    std::string_view p[3];
    const std::size_t n = splitPieces(str, p, 3);
    // Two numbers are accepted with z as 0, so "1,2" gives (1, 2, 0). One piece or more than three
    // fall through to the zero vector without a log line.
    if (n == 2) return glm::vec3(DynValue::parseSingle(p[0]), DynValue::parseSingle(p[1]), 0);
    if (n == 3) return glm::vec3(DynValue::parseSingle(p[0]), DynValue::parseSingle(p[1]), DynValue::parseSingle(p[2]));
    return glm::vec3(0);
}

glm::vec2 TableResourcesHandler::StringToVector2(std::string_view str) {
    if (str.empty()) return glm::vec2(0);
    std::string_view p[2];
    // Exactly two pieces are required: "1,2,3" counts 3, is logged and gives the zero vector. An
    // empty text has already returned zero above without a log line.
    if (splitPieces(str, p, 2) == 2) return glm::vec2(DynValue::parseSingle(p[0]), DynValue::parseSingle(p[1]));
    engine::Log::Error("StringToVector2传入的字符串格式错误{0}", str);
    return glm::vec2(0);
}

}  // namespace Com::Ostrel::OstrelClientFrame
