/*
 * Connects dynamic values, registered class fields, JSON, clock times and pseudo-random numbers.
 * Field access finds a field by name in a class table and converts the value to the field's
 * declared kind; JSON uses the same tables with its own, stricter conversions. Times move between
 * 32-bit Unix seconds, tick counts and local wall-clock dates, with the C library supplying the
 * zone offset. Conversion failures are mostly logged here and answered with 0, null or an empty
 * value. The server time and the random engine sit in one state that is created on first use.
 */
#include "clientframe/util/OstrelHandler.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "engine/core/Crypto.h"
#include "engine/core/Numbers.h"
#include "engine/core/SceneObject.h"
#include "engine/device/Device.h"

namespace Com::Ostrel::OstrelClientFrame {

using engine::FieldError;
using engine::FieldKind;
using engine::FieldValue;

namespace {

constexpr std::int64_t kTicksPerSecond = OstrelHandler::TicksPerSecond;
constexpr std::int64_t kSecondsPerDay = 86'400;

// ---- Conversions by declared kind ----

[[noreturn]] void cannotConvert(const DynValue& v, const std::string& typeName) {
    throw FieldError(fmt::format("cannot convert {} to {}", v.kindName(), typeName));
}

// Serves the 16, 32 and 64-bit kinds alike: the result stays 64-bit, and narrowing it is left to
// the field's setter. Null counts as 0, and a fractional double throws instead of being rounded.
std::int64_t toInteger(const DynValue& v, const std::string& typeName) {
    switch (v.kind()) {
        case DynValue::Kind::Null: return 0;
        case DynValue::Kind::Bool: return v.asBool() ? 1 : 0;
        case DynValue::Kind::Int: return v.asInt();
        case DynValue::Kind::Double: {
            auto whole = engine::wholeNumber(v.asDouble());
            if (!whole) throw FieldError(fmt::format("{} is not a whole number in range for {}", v.asText(), typeName));
            return *whole;
        }
        case DynValue::Kind::Text: return DynValue::parseInteger(*v.getIf<std::string>());
        default: cannotConvert(v, typeName);
    }
}

float toSingle(const DynValue& v, const std::string& typeName) {
    switch (v.kind()) {
        case DynValue::Kind::Null: return 0.0f;
        case DynValue::Kind::Bool: return v.asBool() ? 1.0f : 0.0f;
        case DynValue::Kind::Int: return static_cast<float>(v.asInt());
        case DynValue::Kind::Double: {
            double d = v.asDouble();
            // Casting a finite double beyond the float range is undefined behaviour, so it is
            // refused first. NaN and the infinities have float forms and pass through.
            if (std::isfinite(d) && std::abs(d) > std::numeric_limits<float>::max()) {
                throw FieldError(fmt::format("{} is out of range for {}", v.asText(), typeName));
            }
            return static_cast<float>(d);
        }
        case DynValue::Kind::Text: return DynValue::parseSingle(*v.getIf<std::string>());
        default: cannotConvert(v, typeName);
    }
}

bool toBoolean(const DynValue& v, const std::string& typeName) {
    switch (v.kind()) {
        case DynValue::Kind::Null: return false;
        case DynValue::Kind::Bool: return v.asBool();
        case DynValue::Kind::Int: return v.asInt() != 0;
        // NaN compares unequal to 0.0, so it converts to true.
        case DynValue::Kind::Double: return v.asDouble() != 0.0;
        case DynValue::Kind::Text: return DynValue::parseBoolean(*v.getIf<std::string>());
        default: cannotConvert(v, typeName);
    }
}

// Turns every standard exception from the conversion or the setter into a log entry, so the
// valuetofield overloads do not pass it on. A conversion that throws does so before the setter
// runs, and the field keeps its old value.
void assign(const engine::FieldInfo& f, void* target, const std::string& objText, std::string_view field,
            const DynValue& valueobj) {
    const std::string typeName = OstrelHandler::fieldTypeName(f.type);
    try {
        FieldValue v;
        switch (f.type.kind) {
            case FieldKind::Text: v = valueobj.asText(); break;
            case FieldKind::Int16:
            case FieldKind::Int32:
            case FieldKind::Int64: v = toInteger(valueobj, typeName); break;
            case FieldKind::Float: v = static_cast<double>(toSingle(valueobj, typeName)); break;
            case FieldKind::Bool: v = toBoolean(valueobj, typeName); break;
            default:
                // Kinds without a conversion above, Double among them, get the value in its own
                // form. The warning follows only when the setter accepted it; a throwing setter
                // goes to the catch below.
                f.set(target, valueobj.toFieldValue());
                engine::Log::Warning("未实现的类型:{0}", typeName);
                return;
        }
        f.set(target, v);
    } catch (const std::exception& e) {
        engine::Log::Error("变量赋值类型错误:{0}对象{1}变量{2}值{3}\n错误:{4}", typeName, objText, field, valueobj.asText(),
                           e.what());
    }
}

DynValue read(const engine::FieldInfo& f, const void* obj, const std::string& objText) {
    try {
        return DynValue(f.get(obj));
    } catch (const std::exception& e) {
        engine::Log::Error("Reading {0} of {1} failed: {2}", f.name, objText, e.what());
        // The null returned here looks the same as an unknown field, and copyMembers skips both.
        return {};
    }
}

std::string componentText(const engine::Component& c) { return fmt::format("{} ({})", c.name(), c.className()); }

// ---- JSON ----

nlohmann::json realToJson(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return d;
}

double realFromJson(const nlohmann::json& j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    throw FieldError(fmt::format("expected a number, got {}", j.dump()));
}

template <int N>
glm::vec<N, float> vectorFromJson(const nlohmann::json& j) {
    // The length must match exactly: a three-element array is refused for a Vec4 and not padded.
    if (!j.is_array() || j.size() != static_cast<std::size_t>(N)) {
        throw FieldError(fmt::format("expected {} numbers, got {}", N, j.dump()));
    }
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i) out[i] = static_cast<float>(realFromJson(j[static_cast<std::size_t>(i)]));
    return out;
}

// Data kinds only: references and assets give nothing.
std::optional<nlohmann::json> valueToJson(const FieldValue& v) {
    using nlohmann::json;
    struct Visitor {
        std::optional<json> operator()(std::monostate) const { return json(nullptr); }
        std::optional<json> operator()(bool b) const { return json(b); }
        std::optional<json> operator()(std::int64_t i) const { return json(i); }
        std::optional<json> operator()(double d) const { return realToJson(d); }
        std::optional<json> operator()(const std::string& s) const { return json(s); }
        std::optional<json> operator()(const glm::vec2& p) const { return json::array({realToJson(p.x), realToJson(p.y)}); }
        std::optional<json> operator()(const glm::vec3& p) const {
            return json::array({realToJson(p.x), realToJson(p.y), realToJson(p.z)});
        }
        std::optional<json> operator()(const glm::vec4& p) const {
            return json::array({realToJson(p.x), realToJson(p.y), realToJson(p.z), realToJson(p.w)});
        }
        std::optional<json> operator()(const glm::quat& q) const {
            // The order written is x, y, z, w. valueFromJson relies on it, so both sides have to
            // change together.
            return json::array({realToJson(q.x), realToJson(q.y), realToJson(q.z), realToJson(q.w)});
        }
        std::optional<json> operator()(const engine::Color& c) const {
            return json::array({realToJson(c.r), realToJson(c.g), realToJson(c.b), realToJson(c.a)});
        }
        std::optional<json> operator()(const engine::Ref<engine::SceneObject>&) const { return std::nullopt; }
        std::optional<json> operator()(const engine::Ref<engine::Component>&) const { return std::nullopt; }
        std::optional<json> operator()(const std::shared_ptr<engine::Asset>&) const { return std::nullopt; }
        std::optional<json> operator()(const engine::FieldList& l) const {
            json out = json::array();
            for (const auto& e : l) {
                auto j = valueToJson(e);
                // One element without a JSON form drops the whole list, since leaving out just
                // that element would shift the indexes of the rest.
                if (!j) return std::nullopt;
                out.push_back(std::move(*j));
            }
            return out;
        }
    };
    return std::visit(Visitor{}, static_cast<const engine::FieldVariant&>(v));
}

// Decides from the declared type alone, before any value is read. A list counts as data only when
// its element type is known and is data itself, through any depth of nesting.
bool isDataKind(const engine::FieldType& t) {
    switch (t.kind) {
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
        case FieldKind::AssetRef: return false;
        case FieldKind::List: return t.element && isDataKind(*t.element);
        default: return true;
    }
}

// Stricter than the DynValue conversions: the text "5" is not accepted for an integer, nor 1 for a
// Bool. Each break leads to the throw at the end, so a mismatch never yields a default value.
FieldValue valueFromJson(const nlohmann::json& j, const engine::FieldType& t) {
    switch (t.kind) {
        case FieldKind::Text:
            if (!j.is_string()) break;
            return j.get<std::string>();
        case FieldKind::Int16:
        case FieldKind::Int32:
        case FieldKind::Int64:
            // Must come before the signed read: is_number_integer is also true for unsigned
            // numbers, and 9223372036854775808 would wrap to a negative value.
            if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) break;
            if (!j.is_number_integer()) break;
            return j.get<std::int64_t>();
        case FieldKind::Float:
        case FieldKind::Double: return realFromJson(j);
        case FieldKind::Bool:
            if (!j.is_boolean()) break;
            return j.get<bool>();
        case FieldKind::Vec2: return vectorFromJson<2>(j);
        case FieldKind::Vec3: return vectorFromJson<3>(j);
        case FieldKind::Vec4: return vectorFromJson<4>(j);
        case FieldKind::Quat: {
            auto q = vectorFromJson<4>(j);
            // The glm constructor takes w first, while the array holds it last.
            return glm::quat(q.w, q.x, q.y, q.z);
        }
        case FieldKind::Color: return engine::Color(vectorFromJson<4>(j));
        case FieldKind::List: {
            if (!j.is_array() || !t.element) break;
            engine::FieldList out;
            // A bad element throws out of the whole list, so a partly read list is never returned.
            for (const auto& e : j) out.push_back(valueFromJson(e, *t.element));
            return out;
        }
        default: break;
    }
    throw FieldError(fmt::format("cannot read {} as {}", j.dump(), OstrelHandler::fieldTypeName(t)));
}

// ---- Time ----

struct Civil {
    int year;
    unsigned month, day;
    std::int64_t hour, minute, second;
};

Civil civilOf(LocalDate date) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the time of day from going negative before 1970: one
    // second before the epoch becomes 1969-12-31 23:59:59.
    auto dayStart = floor<days>(date);
    year_month_day ymd{dayStart};
    auto tod = date - dayStart;
    std::int64_t secs = duration_cast<seconds>(tod).count();
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            secs / 3600, secs / 60 % 60, secs % 60};
}

// Plain division rounds towards zero, which puts negative times into the wrong day or second. With
// -1 and 86400 the quotient is 0 and the remainder -1, the signs differ, and the result is -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The local wall clock, in seconds since wall 1970-01-01 00:00:00, of a Unix time.
std::optional<std::int64_t> wallSecondsOf(std::int64_t unixSeconds) {
    using namespace std::chrono;
    ::tzset();
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // Fails when the year does not fit in tm. Callers then fall back to the Unix time itself,
    // which amounts to a zone offset of 0.
    if (!::localtime_r(&t, &tm)) return std::nullopt;
    year_month_day ymd{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                       day{static_cast<unsigned>(tm.tm_mday)}};
    // The local calendar fields are counted as if no zone existed, so the result carries the
    // offset: where local time was eight hours ahead, Unix time 0 gives 28800.
    std::int64_t daysSinceEpoch = local_days{ymd}.time_since_epoch().count();
    return daysSinceEpoch * kSecondsPerDay + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// The Unix time of a wall clock time in seconds since wall 1970-01-01 00:00:00.
std::optional<std::int64_t> unixSecondsOf(std::int64_t wallSeconds) {
    using namespace std::chrono;
    std::int64_t d = floorDiv(wallSeconds, kSecondsPerDay);
    // Because the day was rounded down, this lies in 0..86399 even for negative input.
    std::int64_t s = wallSeconds - d * kSecondsPerDay;
    year_month_day ymd{local_days{days{d}}};
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_hour = static_cast<int>(s / 3600);
    tm.tm_min = static_cast<int>(s / 60 % 60);
    tm.tm_sec = static_cast<int>(s % 60);
    // A negative flag makes mktime work out for itself whether daylight saving applies on that
    // date.
    tm.tm_isdst = -1;
    errno = 0;
    std::time_t r = std::mktime(&tm);
    // -1 is also the valid Unix time one second before the epoch, so only errno, cleared before
    // the call, tells a failure apart.
    if (r == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

// Ticks since the Unix epoch, now.
std::int64_t nowUnixTicks() {
    // The device's clock takes precedence; the system clock stands in while there is no current
    // device.
    auto now = engine::Device::hasCurrent() ? engine::Device::current().localTime() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<Ticks>(now.time_since_epoch()).count();
}

// Gives nothing instead of truncating, so the time functions can log the value and return 0. That
// 0 is also a valid Unix time, and callers cannot tell the two apart.
std::optional<std::int32_t> fitInt32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

bool inDateRange(LocalDate d) {
    auto t = d.time_since_epoch().count();
    // The same range as 0..MaxDateTicks in ticksToDate, shifted to count from 1970. The shift is
    // applied to the constants because adding it to an extreme date could overflow.
    return t >= -OstrelHandler::UnixEpochTicks && t <= OstrelHandler::MaxDateTicks - OstrelHandler::UnixEpochTicks;
}

// The wall clock reading at Unix time 0, so its distance from 1970-01-01 00:00 is the zone offset
// of that moment.
LocalDate localEpoch() { return OstrelHandler::timerToDate(0); }

// ---- Numbers ----

// zn^3, or zn (zn + 4)(zn + 2) for a multiple of 5, wrapping in 64 bits.
std::int64_t scramble64(std::int64_t zn) {
    // Unsigned arithmetic makes the wrap well defined; in signed 64 bits the cube already
    // overflows at 2097152.
    auto u = static_cast<std::uint64_t>(zn);
    // For example 7 gives 7 * 7 * 7 = 343, and 10 gives 10 * 14 * 12 = 1680. A negative input or a
    // wrap can make the signed result negative.
    std::uint64_t c = (zn % 5 != 0) ? u * u * u : u * (u + 4) * (u + 2);
    return static_cast<std::int64_t>(c);
}

struct State {
    std::int32_t _servertimer;
    std::mt19937 random;
};

State& state() {
    // Runs once, on the first call to any of the three accessors below, and both members start
    // from the same clock reading. The language guards only this initialisation; later use takes
    // no lock.
    static State s = [] {
        std::int32_t now = OstrelHandler::gettimer();
        return State{now, std::mt19937(static_cast<std::uint32_t>(now))};
    }();
    return s;
}

}  // namespace

// Holds the clock reading from first use until the setter replaces it; it does not advance by
// itself.
std::int32_t OstrelHandler::servertimer() { return state()._servertimer; }
void OstrelHandler::servertimer(std::int32_t value) { state()._servertimer = value; }
// Hands out the shared engine itself, so drawing from it also changes what RandomRange and
// RangeForOdd return next.
std::mt19937& OstrelHandler::random() { return state().random; }

// ---- Members by name ----

void OstrelHandler::unregistered(const char* operation, std::string_view field) {
    // An empty name means that the operation covered the whole object and not one member.
    if (field.empty()) engine::Log::Error("{0}: the class has no field table", operation);
    else engine::Log::Error("{0}: the class has no field table (member \"{1}\")", operation, std::string(field));
}

// An unregistered class is logged, but an unknown field, a field without a setter or a failed
// fromComponent is passed over silently. A misspelt name therefore leaves no trace.
void OstrelHandler::valuetofield(engine::Component& cobj, std::string_view field, const DynValue& valueobj) {
    const engine::ClassInfo* info = engine::TypeRegistry::instance().classOf(cobj);
    if (!info) return unregistered("valuetofield", field);
    const engine::ClassInfo* owner = info->declaringClass(field);
    if (!owner || !owner->fromComponent) return;
    // Used without a null check because declaringClass has just named this class as the one that
    // holds the field.
    const engine::FieldInfo* f = owner->findField(field);
    if (!f->set) return;
    // The setter belongs to the declaring class, so it gets the pointer that this class's own
    // conversion yields and not the plain component address.
    void* target = owner->fromComponent(&cobj);
    if (!target) return;
    assign(*f, target, componentText(cobj), field, valueobj);
}

// `cobj` is untyped and must really point to an object of `type`; nothing here can check that.
void OstrelHandler::valuetofield(const engine::ClassInfo& type, void* cobj, std::string_view field,
                                 const DynValue& valueobj) {
    if (!cobj) {
        engine::Log::Error("valuetofield: no {0} object to set \"{1}\" on", type.name, std::string(field));
        return;
    }
    const engine::FieldInfo* f = type.findField(field);
    if (!f || !f->set) return;
    assign(*f, cobj, type.name, field, valueobj);
}

// Null has several meanings here: unregistered class, unknown field, failed read, or a field whose
// value is null. Only the first and third are logged.
DynValue OstrelHandler::givevalue(const engine::Component& cobj, std::string_view field) {
    const engine::ClassInfo* info = engine::TypeRegistry::instance().classOf(cobj);
    if (!info) {
        unregistered("givevalue", field);
        return {};
    }
    const engine::ClassInfo* owner = info->declaringClass(field);
    if (!owner || !owner->fromComponent) return {};
    // The cast only satisfies the parameter type of fromComponent; the result is held as const
    // again and is used for reading.
    const void* target = owner->fromComponent(const_cast<engine::Component*>(&cobj));
    if (!target) return {};
    return read(*owner->findField(field), target, componentText(cobj));
}

DynValue OstrelHandler::givevalue(const engine::ClassInfo& type, const void* cobj, std::string_view field) {
    if (!cobj) {
        engine::Log::Error("givevalue: no {0} object to read \"{1}\" from", type.name, std::string(field));
        return {};
    }
    const engine::FieldInfo* f = type.findField(field);
    if (!f) return {};
    return read(*f, cobj, type.name);
}

// The destination's fields drive the copy and the source is searched by name, so the two classes
// may be unrelated. Values are converted on the way: an integer 7 arrives in a Bool field as true.
// A null `from` logs one error for each destination field and copies nothing.
void OstrelHandler::copyMembers(const engine::ClassInfo& fromType, const void* from, const engine::ClassInfo& toType,
                                void* to) {
    for (const engine::FieldInfo* f : toType.allFields()) {
        DynValue v = givevalue(fromType, from, f->name);
        // Null is skipped, so the destination keeps its value where the source has no such field
        // or holds null.
        if (!v.isNull()) valuetofield(toType, to, f->name, v);
    }
}

void OstrelHandler::copyMembers(const engine::Component& from, engine::Component& to) {
    const engine::ClassInfo* info = engine::TypeRegistry::instance().classOf(to);
    if (!info) return unregistered("CloneModel", "");
    // Only the destination's class is looked up here; givevalue finds the source's class again for
    // each field.
    for (const engine::FieldInfo* f : info->allFields()) {
        DynValue v = givevalue(from, f->name);
        if (!v.isNull()) valuetofield(to, f->name, v);
    }
}

nlohmann::json OstrelHandler::toJson(const engine::ClassInfo& type, const void* obj) {
    nlohmann::json out = nlohmann::json::object();
    for (const engine::FieldInfo* f : type.allFields()) {
        if (!isDataKind(f->type)) continue;
        // The try sits inside the loop so that a field that fails is left out of the object while
        // the others are still written.
        try {
            if (auto j = valueToJson(f->get(obj))) out[f->name] = std::move(*j);
        } catch (const std::exception& e) {
            engine::Log::Error("Writing {0}.{1} as JSON failed: {2}", type.name, f->name, e.what());
        }
    }
    return out;
}

void OstrelHandler::fromJson(const engine::ClassInfo& type, void* obj, const nlohmann::json& json) {
    if (!json.is_object()) {
        engine::Log::Error("Reading {0} from JSON failed: not a JSON object", type.name);
        return;
    }
    for (const engine::FieldInfo* f : type.allFields()) {
        if (!f->set || !isDataKind(f->type)) continue;
        auto it = json.find(f->name);
        // A missing key leaves the field as it is, so partial JSON works as an update on top of
        // existing values.
        if (it == json.end()) continue;
        try {
            // The value is fully parsed before the setter is called, so a mismatch leaves the
            // field untouched and the loop goes on.
            f->set(obj, valueFromJson(*it, f->type));
        } catch (const std::exception& e) {
            engine::Log::Error("Reading {0}.{1} from JSON failed: {2}", type.name, f->name, e.what());
        }
    }
}

std::string OstrelHandler::fieldTypeName(const engine::FieldType& type) {
    switch (type.kind) {
        case FieldKind::Text: return "String";
        case FieldKind::Int16: return "Int16";
        case FieldKind::Int32: return "Int32";
        case FieldKind::Int64: return "Int64";
        case FieldKind::Float: return "Single";
        case FieldKind::Double: return "Double";
        case FieldKind::Bool: return "Boolean";
        case FieldKind::Vec2: return "Vector2";
        case FieldKind::Vec3: return "Vector3";
        case FieldKind::Vec4: return "Vector4";
        case FieldKind::Quat: return "Quaternion";
        case FieldKind::Color: return "Color";
        case FieldKind::ObjectRef: return "SceneObject";
        case FieldKind::ComponentRef: return type.refClass.empty() ? "Component" : type.refClass;
        case FieldKind::AssetRef: {
            if (type.assetKind.empty()) return "Asset";
            std::string name = type.assetKind;
            // Only an ASCII lower-case first letter is raised, so "texture" becomes "Texture". The
            // check above ensures that there is a first character.
            if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
            return name;
        }
        // Recurses for nested lists: a list of lists of Int32 reads "List<List<Int32>>".
        case FieldKind::List: return "List<" + (type.element ? fieldTypeName(*type.element) : std::string("Object")) + ">";
    }
    return "Object";
}

// ---- Digest ----

std::string OstrelHandler::MD5Encrypt(std::string_view strText) {
    try {
        return engine::Crypto::md5Hex(strText);
    } catch (const std::exception& e) {
        engine::Log::Error("MD5 digest could not be computed: {0}", e.what());
        return {};
    }
}

// ---- Time ----

std::int32_t OstrelHandler::gettimer() {
    std::int64_t seconds = nowUnixTicks() / kTicksPerSecond;
    // The last second that fits is 2147483647, in January 2038; after that this logs and returns
    // 0.
    if (auto v = fitInt32(seconds)) return *v;
    engine::Log::Error("The clock ({0} s since 1970) does not fit a 32-bit Unix time", seconds);
    return 0;
}

// Measures from the epoch tick count with no zone conversion, unlike dateToTimer for ticks, which
// reads them as a local date. UnixEpochTicks plus 90 seconds of ticks gives 90.
std::int32_t OstrelHandler::getunittimer(std::int64_t ntime) {
    std::int64_t diff = 0;
    if (!__builtin_sub_overflow(ntime, UnixEpochTicks, &diff)) {
        if (auto v = fitInt32(diff / kTicksPerSecond)) return *v;
    }
    engine::Log::Error("Tick count {0} does not fit a 32-bit Unix time", ntime);
    return 0;
}

// Applies the zone offset in force at that very moment, daylight saving included.
LocalDate OstrelHandler::timerToDate(std::int32_t ntime) {
    // Every 32-bit Unix time has a local time.
    std::int64_t wall = wallSecondsOf(ntime).value_or(ntime);
    return LocalDate(Ticks(wall * kTicksPerSecond));
}

std::int32_t OstrelHandler::dateToTimer(LocalDate tdate) {
    if (inDateRange(tdate)) {
        std::int64_t ticks = tdate.time_since_epoch().count();
        // mktime handles whole seconds only, so the fraction is split off and added back after the
        // conversion.
        std::int64_t wall = floorDiv(ticks, kTicksPerSecond);
        std::int64_t fraction = ticks - wall * kTicksPerSecond;
        if (auto unix = unixSecondsOf(wall)) {
            // With the fraction restored, the division rounds towards zero: half a second before
            // the epoch gives 0, where the whole seconds alone would give -1.
            if (auto v = fitInt32((*unix * kTicksPerSecond + fraction) / kTicksPerSecond)) return *v;
        }
    }
    engine::Log::Error("Local date (tick count {0}) has no 32-bit Unix time", dateToTicks(tdate));
    return 0;
}

// The date is already in universal time, so neither a zone lookup nor mktime is involved.
std::int32_t OstrelHandler::dateToTimer(UtcDate tdate) {
    if (auto v = fitInt32(tdate.time_since_epoch().count() / kTicksPerSecond)) return *v;
    engine::Log::Error("Universal date (tick count {0}) has no 32-bit Unix time",
                       tdate.time_since_epoch().count() / kTicksPerSecond);
    return 0;
}

std::int32_t OstrelHandler::dateToTimer(std::int64_t ticks) {
    auto date = ticksToDate(ticks);
    if (!date) {
        engine::Log::Error("Tick count {0} is not a date", ticks);
        return 0;
    }
    return dateToTimer(*date);
}

// Adds the zone offset of Unix time 0, whatever the date. ConvertDateTimeInt subtracts the same
// offset, so the two undo each other, but where the zone's offset has changed since, results
// differ from timerToDate. Do not mix the pairs.
std::optional<LocalDate> OstrelHandler::GetTime(std::string_view timeStamp) {
    std::int64_t seconds = 0;
    try {
        seconds = DynValue::parseInteger(timeStamp);
    } catch (const std::exception& e) {
        engine::Log::Error("GetTime: {0}", e.what());
        return std::nullopt;
    }
    std::int64_t ticks = 0;
    // The order matters: an overflow leaves a wrapped number in `ticks`, and the short circuit
    // stops before the range check could accept it.
    if (__builtin_mul_overflow(seconds, kTicksPerSecond, &ticks) ||
        __builtin_add_overflow(ticks, localEpoch().time_since_epoch().count(), &ticks) ||
        !inDateRange(LocalDate(Ticks(ticks)))) {
        engine::Log::Error("GetTime: \"{0}\" seconds from 1970 is not a date", std::string(timeStamp));
        return std::nullopt;
    }
    return LocalDate(Ticks(ticks));
}

// Counterpart of GetTime, measured from the same local epoch. Fractions of a second are cut off
// towards zero.
std::int32_t OstrelHandler::ConvertDateTimeInt(LocalDate time) {
    std::int64_t diff = 0;
    if (!__builtin_sub_overflow(time.time_since_epoch().count(), localEpoch().time_since_epoch().count(), &diff)) {
        if (auto v = fitInt32(diff / kTicksPerSecond)) return *v;
    }
    engine::Log::Error("ConvertDateTimeInt: local date (tick count {0}) is out of the 32-bit range", dateToTicks(time));
    return 0;
}

std::int32_t OstrelHandler::ConvertDateTimeInt(std::int64_t ticks) {
    auto date = ticksToDate(ticks);
    if (!date) {
        engine::Log::Error("Tick count {0} is not a date", ticks);
        return 0;
    }
    return ConvertDateTimeInt(*date);
}

// Hours, minutes and seconds are padded but month and day are not: type 1 can give "2020/3/5
// 07:09", with two spaces. A type outside 0..4 gives an empty string.
std::string OstrelHandler::getTimeStr(std::int32_t timestamp, int type) {
    Civil c = civilOf(timerToDate(timestamp));
    auto hh = clockneedzero(static_cast<std::int32_t>(c.hour));
    auto mm = clockneedzero(static_cast<std::int32_t>(c.minute));
    auto ss = clockneedzero(static_cast<std::int32_t>(c.second));
    std::string date = fmt::format("{}/{}/{}", c.year, c.month, c.day);
    switch (type) {
        case 0: return date + "  " + hh + ":" + mm + ":" + ss;
        case 1: return date + "  " + hh + ":" + mm;
        case 2: return hh + ":" + mm;
        case 3: return hh + ":" + mm + ":" + ss;
        case 4: return date;
        default: return {};
    }
}

std::string OstrelHandler::getDelayTimeStr(std::int64_t ticks) {
    auto date = ticksToDate(ticks);
    if (!date) {
        engine::Log::Error("Tick count {0} is not a date", ticks);
        return {};
    }
    std::int64_t now = nowUnixTicks();
    std::int64_t nowSeconds = floorDiv(now, kTicksPerSecond);
    // The argument is a local date, so the present is moved to wall-clock ticks too, or the span
    // would be off by the zone offset. The part below one second is added back unchanged.
    std::int64_t nowWall = wallSecondsOf(nowSeconds).value_or(nowSeconds) * kTicksPerSecond + (now - nowSeconds * kTicksPerSecond);
    std::int64_t span = nowWall - date->time_since_epoch().count();
    // Only the largest non-zero unit is shown, rounded down: 47 hours read as 1 day, 3700 seconds
    // as 1 hour. Under a minute, and for any future date, the text is "刚刚" (just now).
    if (std::int64_t d = span / (kSecondsPerDay * kTicksPerSecond); d > 0) return std::to_string(d) + "天前";
    if (std::int64_t h = span / (3600 * kTicksPerSecond); h > 0) return std::to_string(h) + "小时前";
    if (std::int64_t m = span / (60 * kTicksPerSecond); m > 0) return std::to_string(m) + "分钟前";
    return "刚刚";
}

// Both ends of the range are valid. The check also keeps the subtraction from overflowing.
std::optional<LocalDate> OstrelHandler::ticksToDate(std::int64_t ticks) {
    if (ticks < 0 || ticks > MaxDateTicks) return std::nullopt;
    return LocalDate(Ticks(ticks - UnixEpochTicks));
}

std::int64_t OstrelHandler::dateToTicks(LocalDate date) {
    std::int64_t out = 0;
    // Saturates instead of failing because the error messages call this with dates that may lie
    // outside the valid range.
    if (__builtin_add_overflow(date.time_since_epoch().count(), UnixEpochTicks, &out)) {
        return date.time_since_epoch().count() < 0 ? std::numeric_limits<std::int64_t>::min()
                                                   : std::numeric_limits<std::int64_t>::max();
    }
    return out;
}

// Expects zero or more: the test covers everything up to 9, so -5 would give "0-5". Larger numbers
// keep all their digits.
std::string OstrelHandler::clockneedzero(std::int32_t num) {
    return num <= 9 ? "0" + std::to_string(num) : std::to_string(num);
}

// For 3725 the hours are 1, the minutes 62 - 60 = 2 and the seconds 5, giving "01:02:05". Hours do
// not roll over into days: 360000 gives "100:00:00".
std::string OstrelHandler::getclock(std::int32_t num) {
    std::int32_t hours = num / 3600;
    std::int32_t minutes = num / 60 - hours * 60;
    std::int32_t seconds = num % 60;
    return clockneedzero(hours) + ":" + clockneedzero(minutes) + ":" + clockneedzero(seconds);
}

// Minutes are not capped at 59: 3725 gives "62:05".
std::string OstrelHandler::getclockForMinute(std::int32_t num) {
    return clockneedzero(num / 60) + ":" + clockneedzero(num % 60);
}

std::string OstrelHandler::getclockStr(std::int32_t num) {
    std::int32_t hours = num / 3600;
    std::int32_t minutes = num / 60 - hours * 60;
    std::int32_t seconds = num % 60;
    return clockneedzero(hours) + "小时" + clockneedzero(minutes) + "分钟" + clockneedzero(seconds) + "秒";
}

// For 93784 the days are 1, the hours 26 - 24 = 2 and the minutes 1563 - 1560 = 3, giving
// "01天02时03分". The 4 seconds left over are dropped.
std::string OstrelHandler::getclockStrdays(std::int32_t num) {
    std::int32_t days = num / 86400;
    std::int32_t hours = num / 3600 - days * 24;
    std::int32_t minutes = num / 60 - (num / 3600) * 60;
    return clockneedzero(days) + "天" + clockneedzero(hours) + "时" + clockneedzero(minutes) + "分";
}

// ---- Numbers ----

std::int32_t OstrelHandler::giveLoopNum(std::int32_t num, std::int32_t minnum, std::int32_t maxnum) {
    // Both bounds belong to the range, hence the + 1. The full 32-bit range has 2^32 values, which
    // needs 64 bits.
    const std::int64_t r = static_cast<std::int64_t>(maxnum) - minnum + 1;
    if (r == 0) {
        engine::Log::Error("giveLoopNum: the range [{0}, {1}] is empty", minnum, maxnum);
        return num;
    }
    std::int64_t out = num;
    // In [1, 5], 6 wraps to 1 and 12 to 1 + 6 % 5 = 2; going down, 0 becomes 5 and -1 becomes 4.
    if (num > maxnum) out = minnum + (static_cast<std::int64_t>(num) - maxnum - 1) % r;
    else if (num < minnum) out = maxnum - (static_cast<std::int64_t>(minnum) - num - 1) % r;
    // With minnum <= maxnum the result lies inside the range and fits; only reversed bounds can
    // get past this line.
    if (auto v = fitInt32(out)) return *v;
    engine::Log::Error("giveLoopNum: {0} does not wrap into [{1}, {2}]", num, minnum, maxnum);
    return num;
}

std::int32_t OstrelHandler::RandomRange(std::int32_t min, std::int32_t max) {
    // Drawn before the range is checked, so the shared engine moves on even when the range is
    // empty and `min` comes back.
    std::int32_t x = std::uniform_int_distribution<std::int32_t>(2000, 101999)(random());
    const std::int64_t span = static_cast<std::int64_t>(max) - min;
    if (span <= 0) return min;
    // `max` is excluded: for 1 and 4 the span is 3, and a draw of 2007 gives 1 + 7 % 3 = 2. The
    // draw has 100000 possible values, so the result is at most min + 99999.
    return static_cast<std::int32_t>(min + (x - 2000) % span);
}

std::int32_t OstrelHandler::RangeForOdd(std::int32_t v1, std::int32_t v2) {
    const std::int64_t lo = static_cast<std::int64_t>(v1) + 2;
    const std::int64_t hi = static_cast<std::int64_t>(v2) - 2;
    if (lo > hi) {
        engine::Log::Error("RangeForOdd: the range [{0}, {1}) is empty", lo, hi);
        return 0;
    }
    // A single-value range is taken directly because the distribution needs its lower bound not to
    // exceed its upper one, and hi - 1 would be below lo.
    std::int64_t x = lo == hi ? lo : std::uniform_int_distribution<std::int64_t>(lo, hi - 1)(random());
    // Even draws move up by one, so `hi` itself can come out: for 1 and 11 the draw is 3..8 and
    // the results are 3, 5, 7 and 9. Testing for 0 also works for negative odd numbers, whose
    // remainder is -1.
    if (x % 2 == 0) ++x;
    return static_cast<std::int32_t>(x);
}

// Depends on its arguments alone and leaves the shared engine untouched: 7 with modulus 100 gives
// 343 % 100 = 43. The sign follows the scrambled value, so -7 gives -43.
std::int32_t OstrelHandler::zrand(std::int32_t zn, std::int32_t fw) {
    if (fw == 0) {
        engine::Log::Error("zrand: the modulus must not be 0");
        return 0;
    }
    return static_cast<std::int32_t>(scramble64(zn) % fw);
}

// The caller owns the sequence: `randznum` is both input and new state, so the same start value
// replays the same results. When the call is refused, it stays unchanged.
std::int32_t OstrelHandler::Rand(std::int32_t& randznum, std::int32_t n, std::int32_t m, std::int32_t minznum,
                                 std::int32_t maxznum) {
    if (n == 0 || m == 0 || maxznum <= 0) {
        engine::Log::Error("Rand: refused n = {0}, m = {1}, maxznum = {2} (n and m must not be 0, maxznum must be positive)",
                           n, m, maxznum);
        return 0;
    }
    // a = randznum + maxznum + 2, then maxznum taken away (at least once) until a <= minznum + maxznum.
    const std::int64_t limit = static_cast<std::int64_t>(minznum) + maxznum;
    std::int64_t a = static_cast<std::int64_t>(randznum) + 2;
    // Does the repeated subtraction in one step by rounding the excess up to whole multiples of
    // maxznum. With minznum 2001 and maxznum 22000 the limit is 24001; a state of 24000 becomes
    // 24002, is 1 over, and drops to 2002.
    if (a > limit) a -= ((a - limit) + maxznum - 1) / maxznum * maxznum;
    auto stepped = fitInt32(a);
    if (!stepped) {
        engine::Log::Error("Rand: the step from {0} leaves the 32-bit range", randznum);
        return 0;
    }
    randznum = *stepped;
    // The remainder is smaller in size than n, so the cast loses nothing.
    return static_cast<std::int32_t>((scramble64(a) % n) / m);
}

// From seed 5 the state becomes 7, 343 % 2000 is 343, and (343 + 1) / 2 gives 172. A seed of zero
// or more yields 0..1000. Steps of 2 and drops of 22000 keep an odd seed odd and an even one even.
std::int32_t OstrelHandler::DoRand(std::int32_t& Seed) { return (Rand(Seed, 2000, 1, 2001, 22000) + 1) / 2; }

}  // namespace Com::Ostrel::OstrelClientFrame
