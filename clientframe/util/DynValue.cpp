#include "clientframe/util/DynValue.h"

#include <fmt/format.h>

#include "engine/core/Component.h"
#include "engine/core/Numbers.h"
#include "engine/core/SceneObject.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace {

std::string number(double d) { return fmt::format("{}", d); }
// Vector components are floats and need this overload: 0.1f widened to double would print as
// 0.10000000149011612.
std::string number(float f) { return fmt::format("{}", f); }

// Being noreturn lets an accessor end with this call and no return statement.
[[noreturn]] void wrongKind(const DynValue& v, const char* wanted) {
    throw DynValueError(fmt::format("expected {}, the value is {}", wanted, v.kindName()));
}


bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only the ASCII letters; other bytes must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Both by the one rule of engine/core/Numbers.h.
std::int64_t DynValue::parseInteger(std::string_view text) {
    auto n = engine::parseNumber<std::int64_t>(text);
    if (!n) throw engine::FieldError(n.error().text());
    return *n;
}
float DynValue::parseSingle(std::string_view text) {
    auto n = engine::parseNumber<float>(text);
    if (!n) throw engine::FieldError(n.error().text());
    return *n;
}
bool DynValue::parseBoolean(std::string_view text) {
    std::string_view t = trim(text);
    if (equalsIgnoreCase(t, "true")) return true;
    if (equalsIgnoreCase(t, "false")) return false;
    throw engine::FieldError(fmt::format("\"{}\" is not true or false", text));
}

std::string textOf(const engine::FieldValue& v) {
    // std::visit needs a call that fits each alternative of FieldVariant, so a new alternative
    // there has to be handled here as well.
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return number(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const glm::vec2& p) const { return fmt::format("({}, {})", number(p.x), number(p.y)); }
        std::string operator()(const glm::vec3& p) const {
            return fmt::format("({}, {}, {})", number(p.x), number(p.y), number(p.z));
        }
        std::string operator()(const glm::vec4& p) const {
            return fmt::format("({}, {}, {}, {})", number(p.x), number(p.y), number(p.z), number(p.w));
        }
        // Writes w last, although glm's quaternion constructor takes it first by default.
        std::string operator()(const glm::quat& q) const {
            return fmt::format("({}, {}, {}, {})", number(q.x), number(q.y), number(q.z), number(q.w));
        }
        std::string operator()(const engine::Color& c) const {
            return fmt::format("({}, {}, {}, {})", number(c.r), number(c.g), number(c.b), number(c.a));
        }
        std::string operator()(const engine::Ref<engine::SceneObject>& o) const { return o ? o->name() : "null"; }
        std::string operator()(const engine::Ref<engine::Component>& c) const {
            return c ? fmt::format("{} ({})", c->name(), c->className()) : std::string("null");
        }
        std::string operator()(const std::shared_ptr<engine::Asset>& a) const { return a ? a->name() : "null"; }
        std::string operator()(const engine::FieldList& l) const {
            std::string out = "[";
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i) out += ", ";
                // Calls itself for each element, so a nested list shows as "[1, [2, 3]]".
                out += textOf(l[i]);
            }
            return out + "]";
        }
    };
    return std::visit(Visitor{}, static_cast<const engine::FieldVariant&>(v));
}

DynValue::DynValue(const engine::FieldValue& v) {
    // Leaves value_ at its first alternative, which is Kind::Null.
    if (v.isEmpty()) return;
    if (auto* b = std::get_if<bool>(&v)) value_ = *b;
    else if (auto* i = std::get_if<std::int64_t>(&v)) value_ = *i;
    else if (auto* d = std::get_if<double>(&v)) value_ = *d;
    else if (auto* s = std::get_if<std::string>(&v)) value_ = *s;
    else if (auto* l = std::get_if<engine::FieldList>(&v)) {
        List out;
        out.reserve(l->size());
        // Each element goes through this same constructor, so plain values inside nested lists are
        // unpacked too.
        for (const auto& e : *l) out.emplace_back(e);
        value_ = std::move(out);
    } else {
        // What remains, such as vectors, colours and references, is held whole as Kind::Typed.
        value_ = v;
    }
}

bool DynValue::isNull() const {
    if (kind() == Kind::Null) return true;
    // A typed value can count as null although its kind is Typed, so isNull() and a test for
    // Kind::Null don't give the same answer for a reference to nothing.
    if (auto* f = std::get_if<engine::FieldValue>(&value_)) {
        if (f->isEmpty()) return true;
        if (auto* o = std::get_if<engine::Ref<engine::SceneObject>>(f)) return !*o;
        if (auto* c = std::get_if<engine::Ref<engine::Component>>(f)) return !*c;
        if (auto* a = std::get_if<std::shared_ptr<engine::Asset>>(f)) return !*a;
    }
    return false;
}

bool DynValue::asBool() const {
    if (auto* b = std::get_if<bool>(&value_)) return *b;
    wrongKind(*this, "bool");
}

// Doubles are refused, even whole ones such as 2.0, so a fraction is never dropped silently.
std::int64_t DynValue::asInt() const {
    if (auto* i = std::get_if<std::int64_t>(&value_)) return *i;
    wrongKind(*this, "integer");
}

double DynValue::asDouble() const {
    if (auto* d = std::get_if<double>(&value_)) return *d;
    // Integers beyond 2^53 in magnitude may be rounded, as a double can't hold them all exactly.
    if (auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
    wrongKind(*this, "number");
}

std::string DynValue::asText() const {
    switch (kind()) {
        // Null adds nothing inside a list either: a null followed by 1 gives "[, 1]". A typed
        // reference to nothing gives "null" instead, through textOf.
        case Kind::Null: return {};
        case Kind::Bool: return std::get<bool>(value_) ? "true" : "false";
        case Kind::Int: return std::to_string(std::get<std::int64_t>(value_));
        case Kind::Double: return number(std::get<double>(value_));
        // Text isn't quoted or escaped, even inside lists and maps, so the one-element list {"a,
        // b"} and the two-element list {"a", "b"} both give "[a, b]". The result can't be parsed
        // back reliably.
        case Kind::Text: return std::get<std::string>(value_);
        case Kind::List: {
            const auto& l = std::get<List>(value_);
            std::string out = "[";
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i) out += ", ";
                out += l[i].asText();
            }
            return out + "]";
        }
        case Kind::Map: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : std::get<Map>(value_)) {
                if (!first) out += ", ";
                first = false;
                out += k;
                out += ": ";
                out += v.asText();
            }
            return out + "}";
        }
        case Kind::Typed: return textOf(std::get<engine::FieldValue>(value_));
    }
    return {};
}

const DynValue::List& DynValue::asList() const {
    if (auto* l = std::get_if<List>(&value_)) return *l;
    wrongKind(*this, "list");
}
DynValue::List& DynValue::asList() {
    if (auto* l = std::get_if<List>(&value_)) return *l;
    wrongKind(*this, "list");
}
const DynValue::Map& DynValue::asMap() const {
    if (auto* m = std::get_if<Map>(&value_)) return *m;
    wrongKind(*this, "map");
}
DynValue::Map& DynValue::asMap() {
    if (auto* m = std::get_if<Map>(&value_)) return *m;
    wrongKind(*this, "map");
}
const engine::FieldValue& DynValue::typed() const {
    if (auto* f = std::get_if<engine::FieldValue>(&value_)) return *f;
    wrongKind(*this, "typed value");
}

engine::FieldValue DynValue::toFieldValue() const {
    switch (kind()) {
        case Kind::Null: return {};
        case Kind::Bool: return std::get<bool>(value_);
        case Kind::Int: return std::get<std::int64_t>(value_);
        case Kind::Double: return std::get<double>(value_);
        case Kind::Text: return std::get<std::string>(value_);
        case Kind::List: {
            engine::FieldList out;
            for (const auto& e : std::get<List>(value_)) out.push_back(e.toFieldValue());
            return out;
        }
        // Also reached through the list case, so one map anywhere inside a list makes the whole
        // conversion throw.
        case Kind::Map: throw DynValueError("a map cannot be stored in a typed member");
        case Kind::Typed: return std::get<engine::FieldValue>(value_);
    }
    return {};
}

std::string DynValue::kindName() const {
    switch (kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return "bool";
        case Kind::Int: return "integer";
        case Kind::Double: return "double";
        case Kind::Text: return "text";
        case Kind::List: return "list";
        case Kind::Map: return "map";
        case Kind::Typed: {
            const auto& f = std::get<engine::FieldValue>(value_);
            return f.describe();
        }
    }
    return "unknown";
}

std::size_t DynValue::size() const {
    if (auto* l = std::get_if<List>(&value_)) return l->size();
    if (auto* m = std::get_if<Map>(&value_)) return m->size();
    return 0;
}

const DynValue& DynValue::operator[](std::size_t index) const { return asList().at(index); }
DynValue& DynValue::operator[](std::size_t index) { return asList().at(index); }

DynValue& DynValue::operator[](const std::string& key) {
    // Only Kind::Null is turned into a map. A typed reference to nothing keeps its kind, and asMap
    // then throws for it.
    if (kind() == Kind::Null) value_ = Map{};
    // Even a plain read through this operator inserts a missing key; use find to look without
    // changing the map.
    return asMap()[key];
}

const DynValue* DynValue::find(const std::string& key) const {
    auto* m = std::get_if<Map>(&value_);
    // Unlike asMap, this gives nullptr for a value of another kind, so callers can probe a value
    // without checking its kind first.
    return m ? m->get(key) : nullptr;
}

void DynValue::push_back(DynValue v) {
    // As with map keys, only Kind::Null becomes a list; other kinds throw in asList.
    if (kind() == Kind::Null) value_ = List{};
    asList().push_back(std::move(v));
}

bool operator==(const DynValue& a, const DynValue& b) {
    // Kinds aren't converted to each other: integer 2 differs from double 2.0, and null differs
    // from a typed reference to nothing.
    if (a.kind() != b.kind()) return false;
    if (a.isMap()) {
        const auto& ma = a.asMap();
        const auto& mb = b.asMap();
        if (ma.size() != mb.size()) return false;
        // Checking one direction is enough: the sizes are equal, so if each key of a is found in
        // b, b has no room for others.
        for (const auto& [k, v] : ma) {
            const DynValue* other = mb.get(k);
            if (!other || !(*other == v)) return false;
        }
        return true;
    }
    // The vector comparison calls this operator for each pair of elements, so nested values follow
    // the same rules, and here order counts.
    if (a.isList()) return a.asList() == b.asList();
    if (a.isTyped()) {
        return static_cast<const engine::FieldVariant&>(a.typed()) == static_cast<const engine::FieldVariant&>(b.typed());
    }
    switch (a.kind()) {
        case DynValue::Kind::Null: return true;
        case DynValue::Kind::Bool: return a.asBool() == b.asBool();
        case DynValue::Kind::Int: return a.asInt() == b.asInt();
        // NaN isn't equal even to itself, so a value holding it differs from its own copy.
        case DynValue::Kind::Double: return a.asDouble() == b.asDouble();
        // The kinds already match, so neither pointer is null, and comparing through them avoids
        // the string copies asText would make.
        case DynValue::Kind::Text: return *a.getIf<std::string>() == *b.getIf<std::string>();
        default: return false;
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
