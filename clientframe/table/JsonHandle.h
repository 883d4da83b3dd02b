#pragma once
// The framework's own small JSON reader and writer, for JSON tables and the single
// configuration file of the one-set updater.
//
// The reader is deliberately plain. It keeps every scalar as text: numbers, true, false and
// null stay the texts "12", "true", "null"; a string loses the double quotes at both ends and
// nothing else (escape sequences such as \" or \n are kept as written, not decoded). Objects
// become DynValue maps (member name to value, a repeated name overwrites), arrays DynValue
// lists (the integer keys 0, 1, 2, ...). Callers remove white space with ClearExtraJson
// first: the reader does not skip it.
//
//   DynValue t = JsonHandle::parsejson(JsonHandle::ClearExtraJson(R"({"a": [1, {"b": "x"}], "c": true})"));
//   t["a"][0].asText();        // "1"
//   t["a"][1]["b"].asText();   // "x"
//   t["c"].asText();           // "true"
//
// A text that does not begin with "{" or "[" reads as nothing (null). A text the reader
// cannot take apart (an unmatched double quote, a bracket without its closer, an object member
// without ":", something other than "," after a nested value, nesting deeper than
// kMaxDepth) raises JsonTableError saying what and where; no partial tree is returned.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "clientframe/util/DynValue.h"

namespace Com::Ostrel::OstrelClientFrame {

class JsonTableError : public std::runtime_error {
public:
    explicit JsonTableError(const std::string& what) : std::runtime_error(what) {}
};

class JsonHandle {
public:
    JsonHandle() = delete;

    // Deepest nesting of arrays and objects the reader and writer accept.
    static constexpr int kMaxDepth = 256;

    // The text without any tab, carriage return, line feed or space (also inside strings).
    static std::string ClearExtraJson(std::string_view tjsonstr);

    // The reader: the root map or list, or null for an empty text or one that does not
    // begin with "{" or "[". The last character is taken to be the root's closer and is not
    // checked.
    static DynValue parsejson(std::string_view json);

    // The writer. `type` 1 writes `thash` as an array (a list's elements in order), 0 as an
    // object (each entry in order as "key":value; a list's keys are 0, 1, 2). Nested lists
    // are written as arrays and nested maps as objects; integers as decimal digits; every
    // other value as its text between double quotes, not escaped (the reader keeps escape
    // sequences as written, so what it read is written back the same). A map asked for as an
    // array is written as an object, with a warning. A value that is not a map or list, or
    // nesting deeper than kMaxDepth, raises JsonTableError.
    static std::string Hashtabletojson(const DynValue& thash, int type);

    // Walks nested tables by keys (a list is indexed by a key in decimal); nullptr when a key
    // is missing or the value on the way is not a table.
    static const DynValue* getstrlist(const DynValue& tmptable, const std::vector<std::string>& strlistid);

    // Logs every leaf of a tree as path + key, four spaces, value; nested tables extend the
    // path with key + ".".
    static void debughashtable(const DynValue& strlist, const std::string& keybefore = "");

    // "[" + "{key,value}" for each entry, joined by "," + "]" (keys and values by their text).
    template <class Map>
        requires requires(const Map& m) {
            std::begin(m)->first;
            std::begin(m)->second;
        }
    static std::string dictoKVstring(const Map& dic) {
        std::string out = "[";
        bool first = true;
        for (const auto& [k, v] : dic) {
            if (!first) out += ",";
            first = false;
            out += "{" + textForm(k) + "," + textForm(v) + "}";
        }
        return out + "]";
    }
    static std::string dictoKVstring(const DynValue& dic);

    // "[" + the items by their text joined by "," + "]".
    template <std::ranges::input_range List>
    static std::string listToArrayString(const List& list) {
        std::string out = "[";
        bool first = true;
        for (const auto& item : list) {
            if (!first) out += ",";
            first = false;
            out += textForm(item);
        }
        return out + "]";
    }
    static std::string listToArrayString(const DynValue& list);

    // The text form used by the writers above.
    static std::string textForm(const DynValue& v) { return v.asText(); }
    static std::string textForm(const std::string& v) { return v; }
    static std::string textForm(std::string_view v) { return std::string(v); }
    static std::string textForm(const char* v) { return v ? v : ""; }
    static std::string textForm(bool v) { return v ? "true" : "false"; }
    template <class N>
        requires(std::is_arithmetic_v<N> && !std::same_as<N, bool>)
    static std::string textForm(N v) {
        return fmt::format("{}", v);
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
