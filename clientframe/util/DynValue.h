#pragma once
// The framework's untyped value: what table cells, JSON trees and keyed tables hold before
// they meet a typed member. One of
//   null, bool, 64-bit integer, double, text, list of values, map text -> value (insertion
//   ordered), or a typed engine value (a vector, a colour, a reference, ...).
//
//   DynValue row = DynValue::Map{};
//   row["id"] = 12;
//   row["name"] = "kite";
//   row["tags"] = DynValue::List{"sky", 3};
//   row["pos"] = glm::vec3(1, 2, 3);
//   row["id"].asInt();     // 12
//   row["pos"].asText();   // "(1, 2, 3)"
//
// Typed accessors (asBool, asInt, asDouble, asList, asMap, typed) throw DynValueError when the
// value is of another kind; asText never throws: it gives the value's text form.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/FieldValue.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::OstrelClientFrame {

class DynValueError : public std::runtime_error {
public:
    explicit DynValueError(const std::string& what) : std::runtime_error(what) {}
};

class DynValue {
public:
    using List = std::vector<DynValue>;
    using Map = engine::OrderedMap<std::string, DynValue>;

    enum class Kind { Null, Bool, Int, Double, Text, List, Map, Typed };

    DynValue() = default;
    DynValue(std::nullptr_t) {}
    DynValue(bool v) : value_(v) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    DynValue(I v) : value_(static_cast<std::int64_t>(v)) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (v > static_cast<std::uint64_t>(INT64_MAX)) throw DynValueError("integer too large for a value");
        }
    }
    template <std::floating_point F>
    DynValue(F v) : value_(static_cast<double>(v)) {}
    DynValue(const char* v) : value_(std::string(v ? v : "")) {}
    DynValue(std::string v) : value_(std::move(v)) {}
    DynValue(std::string_view v) : value_(std::string(v)) {}
    DynValue(List v) : value_(std::move(v)) {}
    DynValue(Map v) : value_(std::move(v)) {}
    // A typed engine value. Plain kinds (nothing, bool, numbers, text, lists) become the
    // matching plain value; the rest is kept as it is.
    DynValue(const engine::FieldValue& v);
    DynValue(const glm::vec2& v) : value_(engine::FieldValue(v)) {}
    DynValue(const glm::vec3& v) : value_(engine::FieldValue(v)) {}
    DynValue(const glm::vec4& v) : value_(engine::FieldValue(v)) {}
    DynValue(const glm::quat& v) : value_(engine::FieldValue(v)) {}
    DynValue(const engine::Color& v) : value_(engine::FieldValue(v)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // Null, or a typed value that holds nothing (an empty or destroyed reference, no asset).
    bool isNull() const;
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isTyped() const { return kind() == Kind::Typed; }

    bool asBool() const;
    std::int64_t asInt() const;
    // An integer or a double.
    double asDouble() const;
    // The text form: null "", booleans "true"/"false", integers in decimal, doubles in the
    // shortest form that reads back to the same number ("1.5", "2", "1e+20"), text as it is,
    // lists "[a, b]", maps "{key: value, ...}", vectors "(x, y, z)", colours "(r, g, b, a)",
    // references by the object's name ("null" when there is none), assets by name.
    std::string asText() const;
    const List& asList() const;
    List& asList();
    const Map& asMap() const;
    Map& asMap();
    const engine::FieldValue& typed() const;

    // The value as the engine's field value (lists element by element). A map has no field
    // form: DynValueError.
    engine::FieldValue toFieldValue() const;

    // A short description of the kind for messages: "null", "bool", "integer", "double",
    // "text", "list", "map", or the engine's name of the typed kind ("vector3", ...).
    std::string kindName() const;

    // Lists and maps: the number of elements; 0 for anything else.
    std::size_t size() const;
    // List element; std::out_of_range outside the list, DynValueError for a non-list.
    const DynValue& operator[](std::size_t index) const;
    DynValue& operator[](std::size_t index);
    // Map entry, added (null) when missing; a null value becomes an empty map first.
    DynValue& operator[](const std::string& key);
    DynValue& operator[](const char* key) { return (*this)[std::string(key)]; }
    // Map entry or nullptr (also for a value that is not a map).
    const DynValue* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    // Appends to a list; a null value becomes an empty list first.
    void push_back(DynValue v);

    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&value_);
    }

    // The standard parses of text, shared by every reader of values: 64-bit integers and
    // floats by the one rule of engine/core/Numbers.h (decimal, optional sign, "." as decimal
    // point, surrounding white space ignored), and "true"/"false" in any letter case. A text
    // that does not parse raises engine::FieldError with the reason.
    static std::int64_t parseInteger(std::string_view text);
    static float parseSingle(std::string_view text);
    static bool parseBoolean(std::string_view text);

    // Same kind and same contents; maps compare as sets of entries (order not considered).
    friend bool operator==(const DynValue& a, const DynValue& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map, engine::FieldValue> value_;
};

// The text form of an engine field value (the rules of DynValue::asText).
std::string textOf(const engine::FieldValue& v);

}  // namespace Com::Ostrel::OstrelClientFrame
