/*
 * Converts a loosely typed FieldValue into the type a field needs, and words values and kinds for
 * error messages. Each converter in detail tests which alternative the value holds, accepts the
 * few others that convert sensibly, and otherwise calls mismatch(), which throws a FieldError
 * built from describe(). Vectors, quaternions and colours may also arrive as lists of numbers,
 * which are read element by element through toReal(). No state is kept between calls.
 */
#include "engine/core/FieldValue.h"

#include "engine/core/Numbers.h"

#include <fmt/format.h>

#include "engine/core/Component.h"
#include "engine/core/FieldTraits.h"
#include "engine/core/SceneObject.h"

namespace engine {

std::string_view toString(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text: return "text";
        case FieldKind::Int16: return "16-bit integer";
        case FieldKind::Int32: return "32-bit integer";
        case FieldKind::Int64: return "64-bit integer";
        case FieldKind::Float: return "float";
        case FieldKind::Double: return "double";
        case FieldKind::Bool: return "bool";
        case FieldKind::Vec2: return "vector2";
        case FieldKind::Vec3: return "vector3";
        case FieldKind::Vec4: return "vector4";
        case FieldKind::Quat: return "quaternion";
        case FieldKind::Color: return "colour";
        case FieldKind::ObjectRef: return "object reference";
        case FieldKind::ComponentRef: return "component reference";
        case FieldKind::AssetRef: return "asset reference";
        case FieldKind::List: return "list";
    }
    // Reached only by a value outside the cases above. With no default case, compilers can warn
    // when a new kind is left out of the switch.
    return "unknown";
}

std::string FieldValue::describe() const {
    // std::visit needs a match for each alternative of the variant, so adding one that no overload
    // accepts stops the build here.
    struct Visitor {
        std::string operator()(std::monostate) const { return "nothing"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return fmt::format("integer {}", i); }
        std::string operator()(double d) const { return fmt::format("number {}", d); }
        std::string operator()(const std::string& s) const { return fmt::format("text \"{}\"", s); }
        std::string operator()(const glm::vec2&) const { return "vector2"; }
        std::string operator()(const glm::vec3&) const { return "vector3"; }
        std::string operator()(const glm::vec4&) const { return "vector4"; }
        std::string operator()(const glm::quat&) const { return "quaternion"; }
        std::string operator()(const Color&) const { return "colour"; }
        std::string operator()(const Ref<SceneObject>&) const { return "object reference"; }
        std::string operator()(const Ref<Component>&) const { return "component reference"; }
        // An asset pointer may be held and still be null, which is different from the value
        // holding nothing.
        std::string operator()(const std::shared_ptr<Asset>& a) const {
            return a ? fmt::format("asset \"{}\"", a->name()) : std::string("no asset");
        }
        std::string operator()(const FieldList& l) const { return fmt::format("list of {}", l.size()); }
    };
    return std::visit(Visitor{}, static_cast<const FieldVariant&>(*this));
}

namespace detail {

namespace {
// Being noreturn lets the converters end in this call without a return after it. Text "yes" given
// to toBool() reads: expected bool, got text "yes".
[[noreturn]] void mismatch(const FieldValue& v, const char* wanted) {
    throw FieldError(fmt::format("expected {}, got {}", wanted, v.describe()));
}
}  // namespace

// Both bounds are inclusive, and `what` names the wanted type in either error. With bounds -32768
// and 32767, 40000 is the right sort of value but fails the range check at the end.
std::int64_t toInteger(const FieldValue& v, std::int64_t lo, std::int64_t hi, const char* what) {
    std::int64_t out = 0;
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        out = *i;
    } else if (auto* d = std::get_if<double>(&v)) {
        auto whole = wholeNumber(*d);
        // A double that wholeNumber() gives no integer for is refused as the wrong type, not
        // rounded.
        if (!whole) mismatch(v, what);
        out = *whole;
    } else if (auto* b = std::get_if<bool>(&v)) {
        out = *b ? 1 : 0;
    } else {
        mismatch(v, what);
    }
    // Checked after all three conversions, so integers, doubles and bools obey the same limits.
    if (out < lo || out > hi) throw FieldError(fmt::format("{} is out of range for a {}", out, what));
    return out;
}

// Bools are refused here, although toInteger() takes them. Integers beyond 2^53 in size may lose
// their lowest digits in the conversion.
double toReal(const FieldValue& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    mismatch(v, "number");
}

bool toBool(const FieldValue& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        // Only 0 and 1 count as bools; 2 falls through to the mismatch, and so does any double,
        // even 1.0.
        if (*i == 0 || *i == 1) return *i == 1;
    }
    mismatch(v, "bool");
}

// A value holding nothing reads as empty text. Numbers and bools are not formatted into text but
// refused.
std::string toText(const FieldValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (v.isEmpty()) return {};
    mismatch(v, "text");
}

// Returns a vec4 whatever n is, with the parts past n left at zero; n must be 2, 3 or 4. For n = 2
// the list 3, 4 gives (3, 4, 0, 0). A stored vector must have exactly n parts: a vec2 is not
// widened for n = 3.
glm::vec4 toVector(const FieldValue& v, int n) {
    glm::vec4 out(0.0f);
    if (n == 2 && v.is<glm::vec2>()) return glm::vec4(v.as<glm::vec2>(), 0, 0);
    if (n == 3 && v.is<glm::vec3>()) return glm::vec4(v.as<glm::vec3>(), 0);
    if (n == 4 && v.is<glm::vec4>()) return v.as<glm::vec4>();
    if (auto* l = std::get_if<FieldList>(&v)) {
        // A list of the wrong length gets its own message with both counts; the check also keeps
        // the indexing below inside the list.
        if (static_cast<int>(l->size()) != n) throw FieldError(fmt::format("expected {} numbers, got {}", n, l->size()));
        for (int i = 0; i < n; ++i) out[i] = static_cast<float>(toReal((*l)[i]));
        return out;
    }
    mismatch(v, n == 2 ? "vector2" : n == 3 ? "vector3" : "vector4");
}

glm::quat toQuat(const FieldValue& v) {
    if (auto* q = std::get_if<glm::quat>(&v)) return *q;
    // The list has w last while glm's constructor takes it first, hence the index order 3, 0, 1,
    // 2. The result is scaled to unit length, so 0, 0, 0, 2 becomes the identity; a stored
    // quaternion is returned as it is. A list of another length ends in the mismatch below.
    if (auto* l = std::get_if<FieldList>(&v); l && l->size() == 4) {
        // x, y, z, w
        return glm::normalize(glm::quat(static_cast<float>(toReal((*l)[3])), static_cast<float>(toReal((*l)[0])),
                                        static_cast<float>(toReal((*l)[1])), static_cast<float>(toReal((*l)[2]))));
    }
    mismatch(v, "quaternion");
}

Color toColor(const FieldValue& v) {
    if (auto* c = std::get_if<Color>(&v)) return *c;
    if (auto* vec = std::get_if<glm::vec4>(&v)) return Color(*vec);
    // List parts are taken as they stand, neither clamped nor divided by 255. Three parts give an
    // opaque colour.
    if (auto* l = std::get_if<FieldList>(&v); l && (l->size() == 3 || l->size() == 4)) {
        Color c;
        c.r = static_cast<float>(toReal((*l)[0]));
        c.g = static_cast<float>(toReal((*l)[1]));
        c.b = static_cast<float>(toReal((*l)[2]));
        c.a = l->size() == 4 ? static_cast<float>(toReal((*l)[3])) : 1.0f;
        return c;
    }
    // Accepts '#' with six or eight hex digits, the last two of eight being alpha. Text of any
    // other shape falls through to the mismatch; a bad digit inside the right shape throws its own
    // error.
    if (auto* s = std::get_if<std::string>(&v); s && !s->empty() && (*s)[0] == '#' && (s->size() == 7 || s->size() == 9)) {
        // Reads the two digits at `at` and scales 0..255 to 0..1: "80" is 8 * 16 + 0 = 128, about
        // 0.502. The length check above guarantees that both digits exist.
        auto hex = [&](std::size_t at) {
            unsigned value = 0;
            for (std::size_t i = at; i < at + 2; ++i) {
                const int digit = hexDigit((*s)[i]);
                if (digit < 0) throw FieldError(fmt::format("bad colour \"{}\"", *s));
                value = value * 16 + static_cast<unsigned>(digit);
            }
            return static_cast<float>(value) / 255.0f;
        };
        // Pairs start at 1 because '#' is at 0. "#ff8000" gives about (1, 0.502, 0) with alpha 1.
        return Color(hex(1), hex(3), hex(5), s->size() == 9 ? hex(7) : 1.0f);
    }
    mismatch(v, "colour");
}

Ref<SceneObject> toObject(const FieldValue& v) {
    if (v.isEmpty()) return {};
    if (auto* o = std::get_if<Ref<SceneObject>>(&v)) return *o;
    // A component stands for the object it sits on. The reference is tested before it is followed,
    // so an empty one gives an empty object reference.
    if (auto* c = std::get_if<Ref<Component>>(&v)) return *c ? Ref<SceneObject>(&(*c)->sceneObject()) : Ref<SceneObject>();
    mismatch(v, "object reference");
}

// The reverse of toObject() is not offered: an object reference is refused, as it does not say
// which component is meant.
Ref<Component> toComponent(const FieldValue& v) {
    if (v.isEmpty()) return {};
    if (auto* c = std::get_if<Ref<Component>>(&v)) return *c;
    mismatch(v, "component reference");
}

std::shared_ptr<Asset> toAsset(const FieldValue& v) {
    if (v.isEmpty()) return {};
    if (auto* a = std::get_if<std::shared_ptr<Asset>>(&v)) return *a;
    mismatch(v, "asset reference");
}

// Returns a reference into `v`, with no copy, so `v` must outlive its use. Unlike the reference
// converters above, it refuses a value holding nothing instead of treating it as empty.
const FieldList& toList(const FieldValue& v) {
    if (auto* l = std::get_if<FieldList>(&v)) return *l;
    mismatch(v, "list");
}

}  // namespace detail
}  // namespace engine
