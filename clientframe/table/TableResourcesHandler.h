#pragma once
// The base of every table-data class: builds typed records from the loaded tables of the
// resource manager, keeps the keyed tables it built for per-cell lookups, and converts cell
// texts to values.
//
// A record class (a plain class registered with its field table):
//
//   struct MenuTable {
//       inline static std::vector<std::string> fieldarr{"id", "name", "groupids"};  // columns read
//       inline static std::vector<std::string> intfieldarr{"order"};   // optional: into intParamDic
//       inline static std::vector<std::string> intdicfieldarr{"cost_1", "cost_2"};  // optional: costDic
//       std::int32_t id = 0;
//       std::string name;
//       std::vector<std::int32_t> groups;
//       engine::OrderedMap<std::string, std::int32_t> intParamDic;     // also stringParamDic, boolParamDic
//       engine::OrderedMap<std::int32_t, std::int32_t> costDic;
//       // The per-key dictionaries by name (prefix + "Dic"), nullptr for an unknown name.
//       engine::OrderedMap<std::int32_t, std::int32_t>* intdicfield(std::string_view n) {
//           return n == "costDic" ? &costDic : nullptr;
//       }
//       std::string groupidsText() const;
//       void groupids(std::string cell) { groups = TableResourcesHandler::StringToIntList(cell); }
//       void initData();            // optional: once per row, after the row is assigned
//       static void BeginInit();    // optional: once per table, before its rows
//   };
//   TypeRegistry::instance().record<MenuTable>("MenuTable").field("id", &MenuTable::id)
//       .field("name", &MenuTable::name).property("groupids", &MenuTable::groupidsText, &MenuTable::groupids);
//
// Columns are assigned as OstrelHandler::valuetofield assigns them: a cell that does not
// convert is logged and the member keeps its value. A table is built whole or not at all: when
// building raises an error (a duplicate or non-integer key, a bad parameter cell, ...), the
// records of that table are not added, and the error, whose text begins with "table " + the
// table's name, goes to the caller, whose initTableData guard logs
// "装载表数据出错，检查XML数据表结构存在问题{0}". The prefix builders build table by table:
// the tables before the one that raised keep their records.
//
// The record builders read the parsed document in place: each row's cells are gathered once
// as views of its attributes, the record's columns are bound to its field table once per
// table, and numbers are read straight from the cell text. The keyed table a builder leaves
// in tablehash is made from the same document when it is first read.
//
// Main thread only.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clientframe/util/DynValue.h"
#include "clientframe/util/OstrelHandler.h"
#include "engine/core/Log.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::OstrelClientFrame {

class TableBuildError : public std::runtime_error {
public:
    explicit TableBuildError(const std::string& what) : std::runtime_error(what) {}
};

// Record dictionaries the builders fill: integer or text key to record.
template <class T>
using IntRecordDictionary = engine::OrderedMap<std::int32_t, std::shared_ptr<T>>;
template <class T>
using StringRecordDictionary = engine::OrderedMap<std::string, std::shared_ptr<T>>;

// The keyed tables last built, by table name (key text to row, a row column name to cell
// text). An entry is either a keyed table as it stands or a parsed document with its key
// column, which becomes the keyed table (XMLHandle::givexmlforkeyhash) the first time it is
// read; both read the same. Insertion ordered. Main thread only.
class KeyedTables {
public:
    using Table = std::shared_ptr<const DynValue>;
    using Map = engine::OrderedMap<std::string, Table>;

    std::size_t size() const { return tables_.size(); }
    bool empty() const { return tables_.empty(); }
    bool contains(const std::string& name) const { return tables_.contains(name); }
    // The keyed table; std::out_of_range for a name not built.
    const Table& at(const std::string& name) const;
    // The keyed table, or nullptr for a name not built.
    const Table* get(const std::string& name) const;
    void insert_or_assign(const std::string& name, Table table);
    // A document whose rows were checked to make a keyed table by `keyname` (keys unique,
    // each attribute once a row).
    void insert_or_assign(const std::string& name, std::shared_ptr<const pugi::xml_document> document,
                          std::string keyname);
    bool erase(const std::string& name);
    void clear();
    // Every entry, in insertion order (each made into its keyed table first).
    Map::const_iterator begin() const;
    Map::const_iterator end() const { return tables_.end(); }

private:
    struct Pending {
        std::shared_ptr<const pugi::xml_document> document;
        std::string keyname;
    };
    const Table& made(const std::string& name, Table& slot) const;

    mutable Map tables_;
    mutable std::unordered_map<std::string, Pending> pending_;
};

class TableResourcesHandler {
public:
    virtual ~TableResourcesHandler() = default;

    // Table name to the keyed table last built for it (key text to row, a row column name to
    // cell text).
    inline static KeyedTables tablehash;

    // The tables the builders read, by table name: the parsed XML documents and the JSON
    // trees the running resource manager has loaded. The resource manager installs the source
    // when it is created (clientframe/resources comes after the tables); without one, or
    // while none runs, no table is loaded.
    using XmlTables = engine::OrderedMap<std::string, std::shared_ptr<pugi::xml_document>>;
    using JsonTables = engine::OrderedMap<std::string, DynValue>;
    struct LoadedTables {
        const XmlTables* xml = nullptr;
        const JsonTables* json = nullptr;
    };
    inline static std::function<LoadedTables()> loadedTables;

    // Builds the keyed table of the loaded XML table `tablename` by column `tablekey`, stores
    // it in tablehash (replacing) and returns it; nullptr when no such table is loaded. Two
    // rows with the same key raise XmlTableError.
    static std::shared_ptr<const DynValue> givehashfortablename(const std::string& tablename,
                                                                const std::string& tablekey);

    // ---- Record builders ----

    // One record per row of the loaded XML table `tablename`, by the kind of dictionary:
    // - into an IntRecordDictionary: keyed by the row's key parsed as a 32-bit integer (a key
    //   that is not one raises TableBuildError), the key also assigned to member `keyfield`;
    //   then the listed columns, the parameter dictionaries, the per-key dictionaries and
    //   initData. A key already in `outhash` is replaced (logged).
    // - into a StringRecordDictionary: keyed by the text of its `keyfield` column; a row whose
    //   key column is missing, empty or not in fieldarr is dropped. No dictionaries, no initData.
    // An error raised while building names the table.
    template <class T, class Dictionary>
    static void createtablehashforxml(const std::string& tablename, const std::string& tablekey,
                                      const std::string& keyfield, std::optional<Dictionary>& outhash) {
        static_assert(std::is_same_v<Dictionary, IntRecordDictionary<T>> || std::is_same_v<Dictionary, StringRecordDictionary<T>>,
                      "a record dictionary of T");
        try {
            buildKeyed<T>(tablename, tablekey, keyfield, outhash);
        } catch (const std::exception& e) {
            rethrowNamed(tablename, e);
        }
    }

    // The matching builder on every loaded XML table whose name begins with `tablenameprefix`
    // (case-sensitive), in load order, into the same dictionary. Nothing happens when no
    // table matches. Table by table: when one raises, the tables before it keep their
    // records, it adds none, the tables after it are not built, and the error (naming it)
    // goes to the caller.
    template <class T>
    static void createtablehashforxmlfromprefix(const std::string& tablenameprefix, const std::string& tablekey,
                                                const std::string& keyfield,
                                                std::optional<IntRecordDictionary<T>>& outhash) {
        for (const auto& name : loadedXmlTables(tablenameprefix)) createtablehashforxml<T>(name, tablekey, keyfield, outhash);
    }
    template <class T>
    static void createtablehashforxmlfromprefix(const std::string& tablenameprefix, const std::string& tablekey,
                                                const std::string& keyfield,
                                                std::optional<StringRecordDictionary<T>>& outhash) {
        for (const auto& name : loadedXmlTables(tablenameprefix)) createtablehashforxml<T>(name, tablekey, keyfield, outhash);
    }

    // One record into `tcobj` from the loaded JSON table `tablename`: each fieldarr name that
    // is a top-level member. A table never loaded raises TableBuildError; a table that loaded
    // as nothing leaves `tcobj` alone.
    template <class T>
    static void createtablehashforjson(const std::string& tablename, std::shared_ptr<T>& tcobj) {
        const DynValue table = loadedJsonTable(tablename);
        if (table.isNull()) return;
        if constexpr (requires { T::BeginInit(); }) T::BeginInit();
        if constexpr (requires { T::fieldarr; }) {
            const engine::ClassInfo* info = recordClass<T>(tablename);
            if (!info) return;
            auto record = std::make_shared<T>();
            if (table.isMap()) assignColumns(*info, record.get(), T::fieldarr, table);
            if constexpr (requires { record->initData(); }) record->initData();
            tcobj = std::move(record);
        }
    }

    // The parameter dictionary of `stype` ("int", "string" or "bool"): each column of the
    // record's `stype`fieldarr that the row has, converted to V, into its `stype`ParamDic
    // under the column name. A cell that does not convert, or a name added twice, raises
    // TableBuildError. Nothing for a record without the list.
    template <class T, class V, class Row = DynValue>
    static void checkAndCreateParamDic(T& tcobj, const Row& shash, const std::string& stype) {
        if (stype == "int") {
            if constexpr (requires { T::intfieldarr; }) fillParamDic<V>(tcobj.intParamDic, T::intfieldarr, shash, "intParamDic");
        } else if (stype == "string") {
            if constexpr (requires { T::stringfieldarr; })
                fillParamDic<V>(tcobj.stringParamDic, T::stringfieldarr, shash, "stringParamDic");
        } else if (stype == "bool") {
            if constexpr (requires { T::boolfieldarr; }) fillParamDic<V>(tcobj.boolParamDic, T::boolfieldarr, shash, "boolParamDic");
        }
    }

    // The per-key dictionaries of `stype`: each column of `stype`dicfieldarr that the row has
    // (prefix + "_" + integer n) goes, converted to V, under n into the record's dictionary
    // prefix + "Dic", which the record hands out through `stype`dicfield(name). A bad column
    // name, an unknown dictionary, a cell that does not convert or an n added twice raises
    // TableBuildError.
    template <class T, class V, class Row = DynValue>
    static void checkAndCreateDicFields(T& tcobj, const Row& shash, const std::string& stype) {
        if (stype == "int") {
            static_assert(!requires { T::intdicfieldarr; } || requires(T& t) { t.intdicfield(std::string_view{}); },
                          "a record with intdicfieldarr hands out its dictionaries through intdicfield(name)");
            if constexpr (requires { T::intdicfieldarr; })
                fillDicFields<V>(T::intdicfieldarr, shash, [&](std::string_view n) { return tcobj.intdicfield(n); });
        } else if (stype == "string") {
            if constexpr (requires { T::stringdicfieldarr; })
                fillDicFields<V>(T::stringdicfieldarr, shash, [&](std::string_view n) { return tcobj.stringdicfield(n); });
        } else if (stype == "bool") {
            if constexpr (requires { T::booldicfieldarr; })
                fillDicFields<V>(T::booldicfieldarr, shash, [&](std::string_view n) { return tcobj.booldicfield(n); });
        }
    }

    // ---- Lookups on built tables (tablehash) ----

    // The cell text of the row keyed by `key` in decimal; nothing when the table, row or
    // cell is missing.
    std::optional<std::string> givePropFromTable(const std::string& tablename, std::int32_t key,
                                                 const std::string& fieldname) const;
    // That cell converted to V (a number, bool, text or vector); V{} when it is missing or
    // does not convert.
    template <class V>
    V giveValueFromTable(const std::string& tableName, std::int32_t tableKey, const std::string& fieldname) const {
        auto cell = givePropFromTable(tableName, tableKey, fieldname);
        if (!cell) return V{};
        try {
            return convertText<V>(*cell);
        } catch (const std::exception&) {
            return V{};
        }
    }
    // That cell as a list of integers ("," separated); an empty list for a missing row or
    // cell or an empty cell. A piece that is not an integer raises engine::FieldError.
    std::vector<std::int32_t> giveListFromTable(const std::string& tableName, std::int32_t tableKey,
                                                const std::string& fieldname) const;
    // Assigns the listed columns that row `key` of built table `tablename` has to `tobj`
    // (through valuetofield). A table that was not built or a missing row raises
    // TableBuildError.
    template <class T>
    void setPropToObject(const std::string& tablename, std::int32_t key, const std::vector<std::string>& fieldarr,
                         T& tobj) const {
        const DynValue& row = requireRow(tablename, key);
        for (const auto& name : fieldarr) {
            if (const DynValue* cell = row.find(name)) OstrelHandler::valuetofield(tobj, name, *cell);
        }
    }

    // Shortcuts on the tables "displaymode", "skillmode" and "AIbehaviortree".
    std::vector<std::int32_t> giveDisplayModeForList(std::int32_t tableKey, const std::string& fieldname) const {
        return giveListFromTable("displaymode", tableKey, fieldname);
    }
    template <class V>
    V givePropFromDisplayMode(std::int32_t tableKey, const std::string& fieldname) const {
        return giveValueFromTable<V>("displaymode", tableKey, fieldname);
    }
    std::vector<std::int32_t> givePropForList(std::int32_t tableKey, const std::string& fieldname) const {
        return giveListFromTable("skillmode", tableKey, fieldname);
    }
    template <class V>
    V givePropFromSkillProp(std::int32_t tableKey, const std::string& fieldname) const {
        return giveValueFromTable<V>("skillmode", tableKey, fieldname);
    }
    std::vector<std::int32_t> giveAIModeForList(std::int32_t tableKey, const std::string& fieldname) const {
        return giveListFromTable("AIbehaviortree", tableKey, fieldname);
    }
    template <class V>
    V givePropFromAIMode(std::int32_t tableKey, const std::string& fieldname) const {
        return giveValueFromTable<V>("AIbehaviortree", tableKey, fieldname);
    }

    // ---- Text conversions ----

    // An empty list for an empty text; else the pieces between `fg` characters (empty pieces
    // included, nothing trimmed), each converted with `convert` (whose errors pass through).
    template <class V, class Convert>
    static std::vector<V> StringToList(std::string_view str, char fg, Convert&& convert) {
        std::vector<V> out;
        if (str.empty()) return out;
        out.reserve(static_cast<std::size_t>(std::count(str.begin(), str.end(), fg)) + 1);
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = str.find(fg, start);
            out.push_back(convert(str.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
            if (at == std::string_view::npos) break;
            start = at + 1;
        }
        return out;
    }
    // With 32-bit integer, 64-bit integer and 32-bit float parsing (decimal, "." as decimal
    // point, surrounding white space allowed); a piece that does not parse raises
    // engine::FieldError.
    static std::vector<std::int32_t> StringToIntList(std::string_view str, char fg = ',');
    static std::vector<std::int64_t> StringToLongList(std::string_view str, char fg = ',');
    static std::vector<float> StringToFloatList(std::string_view str, char fg = ',');
    static std::vector<std::string> StringToStringList(std::string_view str, char fg = ',');
    // "x,y" gives (x, y, 0) and "x,y,z" (x, y, z); an empty text or any other count the zero
    // vector. A piece that is not a number raises engine::FieldError.
    static glm::vec3 StringToVector3(std::string_view str);
    // "x,y" gives (x, y); an empty text the zero vector; any other count logs
    // "StringToVector2传入的字符串格式错误" + the text and gives the zero vector. A piece that is
    // not a number raises engine::FieldError.
    static glm::vec2 StringToVector2(std::string_view str);

    // A cell text as V: 16/32/64-bit integers, float, double, bool, text, 2D and 3D vectors.
    // Raises engine::FieldError when it does not convert.
    template <class V>
    static V convertText(std::string_view text) {
        if constexpr (std::same_as<V, std::string>) return std::string(text);
        else if constexpr (std::same_as<V, bool>) return DynValue::parseBoolean(text);
        else if constexpr (std::same_as<V, float>) return DynValue::parseSingle(text);
        else if constexpr (std::same_as<V, double>) return parseDouble(text);
        else if constexpr (std::same_as<V, glm::vec2>) return StringToVector2(text);
        else if constexpr (std::same_as<V, glm::vec3>) return StringToVector3(text);
        else if constexpr (std::is_integral_v<V>) {
            static_assert(std::is_signed_v<V> && sizeof(V) >= 2 && sizeof(V) <= 8, "16-, 32- or 64-bit signed integers");
            return static_cast<V>(parseInteger(text, sizeof(V) * 8));
        } else {
            static_assert(sizeof(V) == 0, "no text conversion for this type");
        }
    }

    // The rows of a loaded table, read in place (see RowCells below); public for the row
    // overloads of the dictionary fillers.
    class RowView;

private:
    static LoadedTables tables() { return loadedTables ? loadedTables() : LoadedTables{}; }
    static void notLoaded(const std::string& tablename);
    static std::int32_t parseKey(std::string_view keyText);
    static std::int64_t parseInteger(std::string_view text, std::size_t bits);
    static double parseDouble(std::string_view text);
    // Rethrows an error raised while building `tablename` with the table named in front:
    // XmlTableError stays one; any other std::exception becomes TableBuildError.
    [[noreturn]] static void rethrowNamed(const std::string& tablename, const std::exception& e);
    // The loaded JSON table (null for one that loaded as nothing); TableBuildError when the
    // name was never loaded.
    static DynValue loadedJsonTable(const std::string& tablename);
    // Names of the loaded XML tables that begin with `prefix`, in load order.
    static std::vector<std::string> loadedXmlTables(const std::string& prefix);
    const DynValue& requireRow(const std::string& tablename, std::int32_t key) const;
    static void logDuplicate(const std::string& tablename, const std::string& key);
    static void logUnregistered(const std::string& tablename);

    template <class T>
    static const engine::ClassInfo* recordClass(const std::string& tablename) {
        const engine::ClassInfo* info = engine::TypeRegistry::instance().of<T>();
        if (!info) logUnregistered(tablename);
        return info;
    }

    static void assignColumns(const engine::ClassInfo& info, void* record, const std::vector<std::string>& names,
                              const DynValue& row) {
        for (const auto& name : names) {
            if (const DynValue* cell = row.find(name)) OstrelHandler::valuetofield(info, record, name, *cell);
        }
    }

    // ---- Reading a table in place ----

    // The column names a record class reads (fieldarr, the parameter and per-key lists) and
    // the table's key column, each once, with their field table entries.
    struct Column {
        std::string name;
        const engine::FieldInfo* field = nullptr;  // the writable member of that name, if any
        std::string typeName;                      // its kind as log lines name it
    };
    class ColumnSet {
    public:
        ColumnSet(const engine::ClassInfo* info, const std::vector<const std::vector<std::string>*>& lists,
                  const std::string& tablekey);
        std::size_t size() const { return columns_.size(); }
        const Column& operator[](std::size_t i) const { return columns_[i]; }
        // The index of a column name, or -1.
        int indexOf(std::string_view name) const;
        // The same for the attribute at position `at` of a row (rows mostly share an order).
        int indexOfAttribute(const char* name, std::size_t at) const;
        std::size_t keyIndex() const { return key_; }
        // Indices of `names` (each a known column), in list order.
        std::vector<std::size_t> indicesOf(const std::vector<std::string>& names) const;

    private:
        struct Hash {
            using is_transparent = void;
            std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        };
        std::vector<Column> columns_;
        std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
        mutable std::vector<int> byPosition_;  // the column last seen at each attribute position
        std::size_t key_ = 0;
    };

public:
    // One row read in place: its cells by the columns of its table. Defined here, before the
    // member templates below name it, so that every compiler sees it complete there.
    class RowView {
    public:
        RowView(const ColumnSet& columns, const char* const* cells) : columns_(&columns), cells_(cells) {}
        // The cell of a known column, or nothing (a missing cell, or a column not known).
        std::optional<std::string_view> find(std::string_view name) const {
            const int i = columns_->indexOf(name);
            if (i < 0 || !cells_[i]) return std::nullopt;
            return std::string_view(cells_[i]);
        }

    private:
        const ColumnSet* columns_;
        const char* const* cells_;
    };

private:
    // A loaded table's rows in document order, checked as the keyed table by the key column
    // would be (each attribute once a row, keys unique: XmlTableError otherwise, with the
    // keyed table's texts), with every known column's cell of every row (nullptr: missing).
    // A vector for one build, taken from (and given back to) a few kept for the next builds,
    // so that building table after table reuses its memory. Main thread only.
    template <class V>
    struct Scratch {
        std::vector<V> v;
        Scratch() {
            if (!pool().empty()) {
                v = std::move(pool().back());
                pool().pop_back();
            }
        }
        ~Scratch() {
            v.clear();
            if (v.capacity() <= (std::size_t{8} << 20) / sizeof(V) && pool().size() < 4) pool().push_back(std::move(v));
        }
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        static std::vector<std::vector<V>>& pool() {
            static std::vector<std::vector<V>> kept;
            return kept;
        }
    };
    struct RowCells {
        Scratch<const char*> cells;  // rows × columns
        std::size_t rows = 0;
        const char* const* row(std::size_t r, std::size_t columns) const { return cells.v.data() + r * columns; }
    };
    static void readRows(const pugi::xml_document& doc, const ColumnSet& columns, const std::string& keyname,
                         RowCells& out);
    // The loaded document of `tablename` (nullptr when not loaded), read as above, and left in
    // tablehash as the table's keyed table.
    static std::shared_ptr<const pugi::xml_document> keyedDocument(const std::string& tablename,
                                                                   const std::string& tablekey, const ColumnSet& columns,
                                                                   RowCells& out);
    // Assigns a cell (or the integer key) to a bound member as valuetofield would.
    static void assignCell(const engine::ClassInfo& info, void* record, const Column& column, std::string_view text);
    static void assignKey(const engine::ClassInfo& info, void* record, const Column& column, std::int32_t key);

    template <class T>
    static std::vector<const std::vector<std::string>*> columnLists(bool dictionaries) {
        std::vector<const std::vector<std::string>*> lists;
        if constexpr (requires { T::fieldarr; }) lists.push_back(&T::fieldarr);
        if (dictionaries) {
            if constexpr (requires { T::intfieldarr; }) lists.push_back(&T::intfieldarr);
            if constexpr (requires { T::stringfieldarr; }) lists.push_back(&T::stringfieldarr);
            if constexpr (requires { T::boolfieldarr; }) lists.push_back(&T::boolfieldarr);
            if constexpr (requires { T::intdicfieldarr; }) lists.push_back(&T::intdicfieldarr);
            if constexpr (requires { T::stringdicfieldarr; }) lists.push_back(&T::stringdicfieldarr);
            if constexpr (requires { T::booldicfieldarr; }) lists.push_back(&T::booldicfieldarr);
        }
        return lists;
    }

    // The one build of both dictionary kinds: the table's columns bound once, then one record
    // a row (int keys: the key column parsed and assigned, then the dictionaries and initData;
    // text keys: the key column's text), committed in row order.
    template <class T, class K>
    static void buildKeyed(const std::string& tablename, const std::string& tablekey, const std::string& keyfield,
                           std::optional<engine::OrderedMap<K, std::shared_ptr<T>>>& outhash) {
        constexpr bool intKeyed = std::is_same_v<K, std::int32_t>;
        const engine::ClassInfo* info = engine::TypeRegistry::instance().of<T>();
        const ColumnSet columns(info, columnLists<T>(intKeyed), tablekey);
        RowCells rows;
        auto doc = keyedDocument(tablename, tablekey, columns, rows);
        if (!doc) return notLoaded(tablename);
        if (!outhash) outhash.emplace();
        if constexpr (requires { T::BeginInit(); }) T::BeginInit();
        if constexpr (requires { T::fieldarr; }) {
            if (!info) return logUnregistered(tablename);
            const std::vector<std::size_t> fields = columns.indicesOf(T::fieldarr);
            Scratch<std::pair<K, std::shared_ptr<T>>> scratch;
            auto& built = scratch.v;
            built.reserve(rows.rows);
            if constexpr (intKeyed) {
                buildIntRows<T>(*info, columns, rows, fields, keyfield, built);
            } else {
                buildTextRows<T>(*info, columns, rows, fields, keyfield, built);
            }
            commit(tablename, built, *outhash);
        }
    }

    template <class T>
    static void buildIntRows(const engine::ClassInfo& info, const ColumnSet& columns, const RowCells& rows,
                             const std::vector<std::size_t>& fields, const std::string& keyfield,
                             std::vector<std::pair<std::int32_t, std::shared_ptr<T>>>& built) {
        const engine::FieldInfo* keyField = info.findField(keyfield);
        const Column key{keyfield, keyField && keyField->set ? keyField : nullptr,
                         keyField ? OstrelHandler::fieldTypeName(keyField->type) : std::string()};
        for (std::size_t r = 0; r < rows.rows; ++r) {
            const char* const* cells = rows.row(r, columns.size());
            const char* keyText = cells[columns.keyIndex()];
            const std::int32_t k = parseKey(keyText ? keyText : "");
            auto record = std::make_shared<T>();
            assignKey(info, record.get(), key, k);
            for (std::size_t c : fields) {
                if (cells[c] && columns[c].field) assignCell(info, record.get(), columns[c], cells[c]);
            }
            const RowView row(columns, cells);
            checkAndCreateParamDic<T, std::int32_t>(*record, row, "int");
            checkAndCreateParamDic<T, std::string>(*record, row, "string");
            checkAndCreateParamDic<T, bool>(*record, row, "bool");
            checkAndCreateDicFields<T, std::int32_t>(*record, row, "int");
            if constexpr (requires { record->initData(); }) record->initData();
            built.emplace_back(k, std::move(record));
        }
    }

    template <class T>
    static void buildTextRows(const engine::ClassInfo& info, const ColumnSet& columns, const RowCells& rows,
                              const std::vector<std::size_t>& fields, const std::string& keyfield,
                              std::vector<std::pair<std::string, std::shared_ptr<T>>>& built) {
        for (std::size_t r = 0; r < rows.rows; ++r) {
            const char* const* cells = rows.row(r, columns.size());
            auto record = std::make_shared<T>();
            std::string_view key;
            for (std::size_t c : fields) {
                if (!cells[c]) continue;
                if (columns[c].field) assignCell(info, record.get(), columns[c], cells[c]);
                if (columns[c].name == keyfield) key = cells[c];
            }
            if (!key.empty()) built.emplace_back(std::string(key), std::move(record));
        }
    }

    template <class K, class T>
    static void commit(const std::string& tablename, std::vector<std::pair<K, std::shared_ptr<T>>>& built,
                       engine::OrderedMap<K, std::shared_ptr<T>>& outhash) {
        outhash.reserve(outhash.size() + built.size());
        for (auto& [key, record] : built) {
            if (std::shared_ptr<T>* present = outhash.get(key)) {
                if constexpr (std::same_as<K, std::string>) logDuplicate(tablename, key);
                else logDuplicate(tablename, std::to_string(key));
                *present = std::move(record);
            } else {
                outhash.insert(key, std::move(record));
            }
        }
    }

    // A row's cell by column name: a keyed table's row (DynValue) or a row read in place.
    static std::optional<std::string> cellOf(const DynValue& row, const std::string& name) {
        const DynValue* cell = row.find(name);
        if (!cell) return std::nullopt;
        return cell->asText();
    }
    static std::optional<std::string_view> cellOf(const RowView& row, const std::string& name);

    template <class V, class Dic, class Row>
    static void fillParamDic(Dic& dic, const std::vector<std::string>& names, const Row& row, const char* dicName) {
        for (const auto& name : names) {
            const auto cell = cellOf(row, name);
            if (!cell) continue;
            V value = convertCell<V>(name, *cell, dicName);
            if constexpr (requires { dic.insert(name, std::move(value)); }) {
                if (!dic.insert(name, std::move(value))) {
                    throw TableBuildError(std::string(dicName) + " already holds \"" + name + "\"");
                }
            } else {
                throw TableBuildError(std::string(dicName) + " does not hold values of the requested type");
            }
        }
    }

    template <class V, class Row, class Lookup>
    static void fillDicFields(const std::vector<std::string>& names, const Row& row, Lookup&& lookup) {
        for (const auto& name : names) {
            const auto cell = cellOf(row, name);
            if (!cell) continue;
            const std::size_t cut = name.find('_');
            if (cut == std::string::npos) {
                throw TableBuildError("the per-key column \"" + name + "\" is not a prefix, \"_\" and an integer");
            }
            std::int32_t n = 0;
            try {
                n = static_cast<std::int32_t>(parseInteger(std::string_view(name).substr(cut + 1), 32));
            } catch (const std::exception&) {
                throw TableBuildError("the per-key column \"" + name + "\" is not a prefix, \"_\" and an integer");
            }
            const std::string dicName = name.substr(0, cut) + "Dic";
            auto* dic = lookup(dicName);
            if (!dic) throw TableBuildError("the record has no dictionary \"" + dicName + "\" for column \"" + name + "\"");
            V value = convertCell<V>(name, *cell, dicName.c_str());
            if (!dic->insert(n, std::move(value))) {
                throw TableBuildError(dicName + " already holds " + std::to_string(n) + " (column \"" + name + "\")");
            }
        }
    }

    template <class V>
    static V convertCell(const std::string& name, std::string_view cell, const char* dicName) {
        try {
            return convertText<V>(cell);
        } catch (const std::exception& e) {
            throw TableBuildError(std::string(dicName) + ": column \"" + name + "\": " + e.what());
        }
    }
};

inline std::optional<std::string_view> TableResourcesHandler::cellOf(const RowView& row, const std::string& name) {
    return row.find(name);
}

}  // namespace Com::Ostrel::OstrelClientFrame
