#pragma once
// The utility handler: members set and read by name with type conversion (every table record
// is filled through valuetofield), the MD5 text digest that signs backend requests, Unix-time
// conversions and clock texts, a wrapping counter, random numbers and small deterministic
// number scramblers.
//
// Members by name. A class that is filled by name declares its field table in the engine's
// registry (TypeRegistry::record<T>("Name").field(...).property(...), or component<T>()). The
// templates look the table up by the object's class; components use their registered class
// (or nearest registered base). Values come as DynValue and are converted to the member's
// declared kind; failures are logged and the member keeps its value:
//   "变量赋值类型错误:" + type + "对象" + object + "变量" + member + "值" + value + "\n错误:" + reason
// Type names in those lines (fieldTypeName): String, Int16, Int32, Int64, Single, Double,
// Boolean, Vector2, Vector3, Vector4, Quaternion, Color, SceneObject, the registered class of a
// component reference (Component when unknown), Asset or the asset kind ("Sprite"), and
// List<element>. The object's text form is its class name; a component's is
// "object name (Class)".
//
// Time. Unix time is whole seconds since 1970-01-01 00:00:00 UTC as a 32-bit signed integer.
// Tick counts are 100-nanosecond units since 0001-01-01 00:00:00; a tick count names a wall
// clock of the device's zone (LocalDate) unless the operation says it is universal. "Now" is
// the device's clock (engine::Device::localTime), the zone the C library's local zone.
//
// Numbers. Remainders and quotients truncate toward zero. Divisors of zero and empty ranges
// are refused: an error line, a defined result (given with each operation), nothing changed.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>

#include "clientframe/util/DynValue.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::OstrelClientFrame {

// 100-nanosecond units.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
// A date and time on the device's wall clock (no zone attached).
using LocalDate = std::chrono::local_time<Ticks>;
// An instant on the universal clock.
using UtcDate = std::chrono::sys_time<Ticks>;

class OstrelHandler {
public:
    OstrelHandler() = delete;

    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    // 1970-01-01 00:00:00 as a tick count.
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;
    // 9999-12-31 23:59:59.9999999, the last tick count that is a date.
    static constexpr std::int64_t MaxDateTicks = 3'155'378'975'999'999'999;

    // The Unix time when the class was first used; readable and writable, not otherwise used.
    static std::int32_t servertimer();
    static void servertimer(std::int32_t value);
    // The class's generator, seeded with that same Unix time. Main thread only.
    static std::mt19937& random();

    // ---- Members by name ----

    // Sets member `field` of `cobj` to `valueobj` converted to the member's declared kind. A
    // member the class does not have, or cannot write, is left alone without a message.
    template <class T>
    static void valuetofield(T& cobj, std::string_view field, const DynValue& valueobj) {
        if constexpr (std::is_base_of_v<engine::Component, T>) {
            valuetofield(static_cast<engine::Component&>(cobj), field, valueobj);
        } else {
            const engine::ClassInfo* info = engine::TypeRegistry::instance().of<T>();
            if (!info) return unregistered("valuetofield", field);
            valuetofield(*info, &cobj, field, valueobj);
        }
    }
    static void valuetofield(engine::Component& cobj, std::string_view field, const DynValue& valueobj);
    // `cobj` points to an object of the class `type` describes.
    static void valuetofield(const engine::ClassInfo& type, void* cobj, std::string_view field, const DynValue& valueobj);

    // The value of member `field`, or null when the class has no such member.
    template <class T>
    static DynValue givevalue(const T& cobj, std::string_view field) {
        if constexpr (std::is_base_of_v<engine::Component, T>) {
            return givevalue(static_cast<const engine::Component&>(cobj), field);
        } else {
            const engine::ClassInfo* info = engine::TypeRegistry::instance().of<T>();
            if (!info) {
                unregistered("givevalue", field);
                return {};
            }
            return givevalue(*info, &cobj, field);
        }
    }
    static DynValue givevalue(const engine::Component& cobj, std::string_view field);
    static DynValue givevalue(const engine::ClassInfo& type, const void* cobj, std::string_view field);

    // Copies every member of b's class, in the order of its field table, from `Model` (by
    // givevalue) into `b` (by valuetofield) when the value is not null. Without `b` a new T is
    // made. Returns b. (Components: use the overload that takes an existing b.)
    template <class T>
    static std::shared_ptr<T> CloneModel(const T& Model, std::shared_ptr<T> b = nullptr) {
        static_assert(!std::is_base_of_v<engine::Component, T>, "a component is cloned into an existing one");
        if (!b) b = std::make_shared<T>();
        const engine::ClassInfo* info = engine::TypeRegistry::instance().of<T>();
        if (!info) {
            unregistered("CloneModel", "");
            return b;
        }
        copyMembers(*info, &Model, *info, b.get());
        return b;
    }
    template <class M, class T>
        requires(!requires { typename T::element_type; })  // b itself, not a pointer to it
    static T& CloneModel(const M& Model, T& b) {
        if constexpr (std::is_base_of_v<engine::Component, T>) {
            copyMembers(static_cast<const engine::Component&>(Model), static_cast<engine::Component&>(b));
        } else {
            const engine::ClassInfo* from = engine::TypeRegistry::instance().of<M>();
            const engine::ClassInfo* to = engine::TypeRegistry::instance().of<T>();
            if (!from || !to) {
                unregistered("CloneModel", "");
                return b;
            }
            copyMembers(*from, &Model, *to, &b);
        }
        return b;
    }

    // A deep copy: `obj` written as JSON through its field table and read back as a new T.
    // References to scene objects, components and assets are not data and are not written:
    // the copy keeps T's defaults for them. nullptr (and an error line) for a class without
    // a field table.
    template <class T>
    static std::shared_ptr<T> cloneFormProtoBuf(const T& obj) {
        static_assert(!std::is_base_of_v<engine::Component, T>, "components live on scene objects");
        const engine::ClassInfo* info = engine::TypeRegistry::instance().of<T>();
        if (!info) {
            unregistered("cloneFormProtoBuf", "");
            return nullptr;
        }
        auto copy = std::make_shared<T>();
        fromJson(*info, copy.get(), toJson(*info, &obj));
        return copy;
    }
    // The JSON form of an object through its field table, and back (unknown keys ignored,
    // members missing from the JSON keep their values, bad values logged and skipped).
    static nlohmann::json toJson(const engine::ClassInfo& type, const void* obj);
    static void fromJson(const engine::ClassInfo& type, void* obj, const nlohmann::json& json);

    // 0, 1, 2, ... mapped to the elements of `a` in order.
    template <std::ranges::input_range R>
    static engine::OrderedMap<std::int32_t, std::ranges::range_value_t<R>> IEnumerableToHashTable(const R& a) {
        engine::OrderedMap<std::int32_t, std::ranges::range_value_t<R>> out;
        std::int32_t i = 0;
        for (const auto& e : a) out.insert(i++, e);
        return out;
    }

    // The readable name of a declared kind, as used in log lines.
    static std::string fieldTypeName(const engine::FieldType& type);

    // ---- Digest ----

    // MD5 of the bytes of `strText`, as 32 lowercase hexadecimal digits. Empty text (and an
    // error line) if the digest cannot be computed.
    static std::string MD5Encrypt(std::string_view strText);

    // ---- Time ----

    // The current Unix time (0 and an error line when it does not fit 32 bits).
    static std::int32_t gettimer();
    // The Unix time of a universal tick count (0 and an error line when it does not fit).
    static std::int32_t getunittimer(std::int64_t ntime);
    // The local date and time of a Unix time.
    static LocalDate timerToDate(std::int32_t ntime);
    // The Unix time of a local date, of a universal instant, or of a tick count taken as a
    // local date; 0 when the conversion fails.
    static std::int32_t dateToTimer(LocalDate tdate);
    static std::int32_t dateToTimer(UtcDate tdate);
    static std::int32_t dateToTimer(std::int64_t ticks);
    // The Unix epoch on the local clock plus the seconds in the decimal text `timeStamp`;
    // nothing (and an error line) for a text that is not a decimal integer or a date out of
    // range.
    static std::optional<LocalDate> GetTime(std::string_view timeStamp);
    // Whole seconds (fraction dropped) from the Unix epoch on the local clock to `time`, or
    // to a tick count taken as a local date; 0 and an error line when out of range.
    static std::int32_t ConvertDateTimeInt(LocalDate time);
    static std::int32_t ConvertDateTimeInt(std::int64_t ticks);
    // The local time of a Unix time as text:
    //   0  y/M/d  hh:mm:ss    1  y/M/d  hh:mm    2  hh:mm    3  hh:mm:ss    4  y/M/d
    // (two spaces between date and time); empty text for any other type.
    static std::string getTimeStr(std::int32_t timestamp, int type);
    // How long ago a tick count (a local date) lies: "<d>天前", "<h>小时前", "<m>分钟前" or
    // "刚刚". Empty text (and an error line) for a tick count that is not a date.
    static std::string getDelayTimeStr(std::int64_t ticks);
    // A tick count as a local date; nothing for a tick count outside the dates.
    static std::optional<LocalDate> ticksToDate(std::int64_t ticks);
    // A local date as a tick count.
    static std::int64_t dateToTicks(LocalDate date);

    // `num` in decimal, with a leading "0" when num <= 9.
    static std::string clockneedzero(std::int32_t num);
    // hh:mm:ss of a number of seconds.
    static std::string getclock(std::int32_t num);
    // mm:ss, minutes not limited to 59.
    static std::string getclockForMinute(std::int32_t num);
    // hh小时mm分钟ss秒.
    static std::string getclockStr(std::int32_t num);
    // dd天hh时mm分.
    static std::string getclockStrdays(std::int32_t num);

    // ---- Numbers ----

    // `num` wrapped cyclically into [minnum, maxnum]. A range of size 0 (maxnum = minnum - 1)
    // is refused: `num` is returned.
    static std::int32_t giveLoopNum(std::int32_t num, std::int32_t minnum, std::int32_t maxnum);
    // Uniform in [min, max); `min` when max <= min.
    static std::int32_t RandomRange(std::int32_t min, std::int32_t max);
    // A number drawn from [v1 + 2, v2 - 2), raised by one when the draw is even, so the result
    // is odd. When v1 + 2 = v2 - 2 the draw is v1 + 2; when v1 + 2 > v2 - 2 the range is
    // refused: 0.
    static std::int32_t RangeForOdd(std::int32_t v1, std::int32_t v2);
    // zn^3 (zn (zn + 4)(zn + 2) when zn is a multiple of 5), in 64 bits, modulo fw.
    // fw = 0 is refused: 0.
    static std::int32_t zrand(std::int32_t zn, std::int32_t fw);
    // Steps `randznum` and scrambles it (see the source). n = 0, m = 0, maxznum <= 0, or a
    // step that leaves 32 bits are refused: 0, randznum unchanged.
    static std::int32_t Rand(std::int32_t& randznum, std::int32_t n, std::int32_t m, std::int32_t minznum,
                             std::int32_t maxznum);
    // (Rand(Seed, 2000, 1, 2001, 22000) + 1) / 2.
    static std::int32_t DoRand(std::int32_t& Seed);

private:
    static void unregistered(const char* operation, std::string_view field);
    static void copyMembers(const engine::ClassInfo& fromType, const void* from, const engine::ClassInfo& toType,
                            void* to);
    static void copyMembers(const engine::Component& from, engine::Component& to);
};

}  // namespace Com::Ostrel::OstrelClientFrame
