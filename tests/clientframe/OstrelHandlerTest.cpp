// The utility handler: members by name with conversion, copies, the MD5 digest, time
// conversions and clock texts, and the number operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>

#include "clientframe/ClientFrameTypes.h"
#include "clientframe/util/OstrelHandler.h"
#include "engine/core/TypeRegistry.h"
#include "engine/device/Device.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::LogLevel;

namespace {

// The defaults are distinct and mostly not zero, so a test can tell a member that kept its value
// from one that was cleared. The members cover the cases the handler must tell apart: plain fields
// of several kinds, a private value reached through a getter and setter, a getter without a
// setter, an object reference, and a field left out of the table.
struct Sample {
    std::string title = "old";
    std::int16_t small = 1;
    std::int32_t count = 2;
    std::int64_t big = 3;
    float ratio = 0.5f;
    double precise = 0.25;
    bool flag = false;
    glm::vec3 pos{1, 2, 3};
    std::vector<std::int32_t> ids{4};
    engine::Color tint{0, 0, 0, 1};
    engine::Ref<engine::SceneObject> owner;
    int unlisted = 9;

    const std::string& label() const { return label_; }
    void setLabel(std::string v) { label_ = std::move(v); }
    int fixed() const { return 42; }

private:
    std::string label_ = "L";
};

// Builds the field table through which the handler finds members by name. "label" has a getter and
// a setter and can be written, while "fixed" has a getter only and is read-only. `unlisted` is
// left out on purpose, since several tests rely on it being unknown to the table.
void registerSample() {
    engine::TypeRegistry::instance()
        .record<Sample>("Sample")
        .property("label", &Sample::label, &Sample::setLabel)
        .field("title", &Sample::title)
        .field("small", &Sample::small)
        .field("count", &Sample::count)
        .field("big", &Sample::big)
        .field("ratio", &Sample::ratio)
        .field("precise", &Sample::precise)
        .field("flag", &Sample::flag)
        .field("pos", &Sample::pos)
        .field("ids", &Sample::ids)
        .field("tint", &Sample::tint)
        .field("owner", &Sample::owner)
        .property("fixed", &Sample::fixed);
}

// Must stay out of the registry: a test uses it to reach the error for a class without a table.
struct Unregistered {
    int x = 1;
};

// Sets the C library's local zone for one test.
class ScopedZone {
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer that
    // getenv returned. tzset then makes the C library read the new zone. The variable belongs to
    // the whole process, so two of these must not be alive on different threads.
    explicit ScopedZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means that TZ was not set at all, so the destructor removes the variable instead of
    // leaving an empty one.
    std::optional<std::string> saved_;
};

class OstrelHandlerTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        // The base set-up comes first, and the types are registered after it.
        EngineTest::SetUp();
        registerClientFrameTypes();
        registerSample();
    }
    // The device's clock stands at Unix time `seconds` (plus a fraction).
    void clockAt(std::int64_t seconds, double fraction = 0) {
        auto at = std::chrono::system_clock::time_point(std::chrono::seconds(seconds)) +
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(fraction));
        // The lambda holds its own copy of the time point, so the clock stands still and stays
        // valid after this method returns.
        eng().device().clock([at] { return at; });
    }
    std::size_t lines(LogLevel level) const {
        std::size_t n = 0;
        // The comparison adds 1 for a line of the wanted level and 0 for others.
        for (const auto& l : log_.lines()) n += l.level == level;
        return n;
    }
};

// ---- Members by name ----

TEST_F(OstrelHandlerTest, ValuetofieldConvertsByTheDeclaredKind) {
    struct Case {
        const char* field;
        DynValue value;
        std::optional<DynValue> expected;  // nothing: the member keeps its value, one error line
        const char* warning = nullptr;     // the expected "未实现的类型:" line
    };
    // Null becomes the empty value of its kind: "", 0 or false. A number must fit without loss of
    // its whole part, so 7.0 becomes 7 but 7.5 is refused. "3000000000" is above the 32-bit limit
    // of 2147483647, "40000" above the 16-bit limit of 32767, and 1e300 above what a float can
    // hold. Spaces around numbers and flags are accepted. Rows with a warning text still expect
    // the value to be written.
    const Case cases[] = {
        {"title", 12, "12"},
        {"title", 1.5, "1.5"},
        {"title", DynValue(), ""},
        {"title", DynValue::List{1, 2}, "[1, 2]"},
        {"count", "  -42 ", -42},
        {"count", "12a", std::nullopt},
        {"count", "3000000000", std::nullopt},
        {"count", 7.0, 7},
        {"count", 7.5, std::nullopt},
        {"count", true, 1},
        {"count", DynValue(), 0},
        {"count", glm::vec3(1, 2, 3), std::nullopt},
        {"small", "-32768", -32768},
        {"small", "40000", std::nullopt},
        {"big", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"ratio", "1.5", 1.5},
        {"ratio", " -2e1 ", -20.0},
        {"ratio", "1,5", std::nullopt},
        {"ratio", 3, 3.0},
        {"ratio", 1e300, std::nullopt},
        {"flag", "TRUE", true},
        {"flag", " false ", false},
        {"flag", "yes", std::nullopt},
        {"flag", 2, true},
        {"flag", DynValue(), false},
        {"label", 5, "5"},
        {"pos", glm::vec3(4, 5, 6), glm::vec3(4, 5, 6), "未实现的类型:Vector3"},
        {"pos", DynValue::List{7, 8, 9}, glm::vec3(7, 8, 9), "未实现的类型:Vector3"},
        {"pos", "abc", std::nullopt},
        {"pos", DynValue::Map{{"x", 1}}, std::nullopt},
        {"precise", 2, 2.0, "未实现的类型:Double"},
        {"ids", DynValue::List{1, 2}, DynValue::List{1, 2}, "未实现的类型:List<Int32>"},
        {"tint", "#ff0000", engine::Color(1, 0, 0, 1), "未实现的类型:Color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.value.asText());
        // A new object for each row keeps one conversion from affecting the next.
        Sample s;
        const DynValue before = OstrelHandler::givevalue(s, c.field);
        // Cleared after the first read, so the counts below cover only the write and the read that
        // follows it.
        log_.clear();
        OstrelHandler::valuetofield(s, c.field, c.value);
        const DynValue after = OstrelHandler::givevalue(s, c.field);
        if (c.expected) {
            EXPECT_EQ(after, *c.expected) << after.asText();
            EXPECT_EQ(lines(LogLevel::Error), 0u);
        } else {
            // Compared with the value read before the call, so the check needs no knowledge of the
            // member's default.
            EXPECT_EQ(after, before) << "the member keeps its value";
            ASSERT_EQ(lines(LogLevel::Error), 1u);
            const std::string line = log_.lines().back().text;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(line.rfind("变量赋值类型错误:", 0), 0u) << line;
            EXPECT_NE(line.find("对象Sample变量" + std::string(c.field) + "值" + c.value.asText() + "\n错误:"),
                      std::string::npos)
                << line;
            // The line must go on past the marker; the wording of the reason is left open here.
            EXPECT_GT(line.size(), line.find("\n错误:") + std::string("\n错误:").size()) << "a reason follows";
        }
        if (c.warning) {
            ASSERT_EQ(lines(LogLevel::Warning), 1u);
            EXPECT_EQ(log_.lines().back().text, c.warning);
        } else {
            EXPECT_EQ(lines(LogLevel::Warning), 0u);
        }
    }
}

TEST_F(OstrelHandlerTest, TheErrorLineNamesTypeObjectMemberAndValue) {
    Sample s;
    OstrelHandler::valuetofield(s, "count", "12a");
    ASSERT_EQ(log_.lines().size(), 1u);
    // The one place where the complete line is fixed, with its type, object, member, value and
    // reason in order.
    EXPECT_EQ(log_.lines()[0].text, "变量赋值类型错误:Int32对象Sample变量count值12a\n错误:\"12a\" is not a decimal integer");
    EXPECT_EQ(s.count, 2);
}

TEST_F(OstrelHandlerTest, MissingOrReadOnlyMembersAreLeftAloneSilently) {
    Sample s;
    // Three ways to have nothing to write: a name that does not exist, a C++ member missing from
    // the table, and a property without a setter. None of them logs anything.
    OstrelHandler::valuetofield(s, "nope", 5);
    OstrelHandler::valuetofield(s, "unlisted", 5);
    OstrelHandler::valuetofield(s, "fixed", 5);
    EXPECT_EQ(s.unlisted, 9);
    EXPECT_TRUE(log_.lines().empty());
    // Reading an unknown name gives a null value, not an error.
    EXPECT_TRUE(OstrelHandler::givevalue(s, "nope").isNull());
    EXPECT_EQ(OstrelHandler::givevalue(s, "fixed"), DynValue(42));
    EXPECT_EQ(OstrelHandler::givevalue(s, "label"), DynValue("L"));

    // A class without a field table is a set-up mistake: said so, nothing touched.
    Unregistered u;
    OstrelHandler::valuetofield(u, "x", 5);
    EXPECT_EQ(u.x, 1);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "no field table"));
}

TEST_F(OstrelHandlerTest, ComponentsUseTheirRegisteredClass) {
    auto* label = engine::SceneObject::create("Label")->addComponent<engine::Text>();
    // Seen through the base class, the object must still be treated as a Text, because the table
    // is chosen by its registered class and not by the type of the reference.
    engine::Component& asComponent = *label;
    OstrelHandler::valuetofield(asComponent, "fontSize", " 20");
    OstrelHandler::valuetofield(*label, "text", 5);
    EXPECT_EQ(label->fontSize, 20);
    EXPECT_EQ(label->text, "5");
    EXPECT_EQ(OstrelHandler::givevalue(asComponent, "fontSize"), DynValue(20));

    OstrelHandler::valuetofield(*label, "fontSize", "big");
    EXPECT_EQ(label->fontSize, 20);
    // A component is named in the message by its object and its class, here "Label (Text)", where
    // a plain record shows only its type name.
    EXPECT_TRUE(log_.contains(LogLevel::Error, "变量赋值类型错误:Int32对象Label (Text)变量fontSize值big\n错误:"));
}

TEST_F(OstrelHandlerTest, CloneModelCopiesEveryMemberThatIsNotNothing) {
    auto* keep = engine::SceneObject::create("Keep");
    Sample model;
    model.title = "t";
    model.count = 5;
    model.ratio = 0.1f;
    model.pos = {7, 8, 9};
    model.ids = {1, 2, 3};
    model.setLabel("copied");
    model.unlisted = 100;

    // Without a target, a new object is built, so anything not copied shows the default of the
    // class.
    auto fresh = OstrelHandler::CloneModel(model);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->title, "t");
    EXPECT_EQ(fresh->count, 5);
    // 0.1f has no exact decimal form, so plain equality would fail if the value were rounded to a
    // short text on the way.
    EXPECT_EQ(fresh->ratio, 0.1f) << "a float member survives the copy exactly";
    EXPECT_EQ(fresh->pos, glm::vec3(7, 8, 9));
    EXPECT_EQ(fresh->ids, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(fresh->label(), "copied");
    EXPECT_EQ(fresh->unlisted, 9) << "only the field table is copied";
    EXPECT_EQ(lines(LogLevel::Error), 0u);

    auto existing = std::make_shared<Sample>();
    // The model's own reference is null, so this one would be lost if null were copied like other
    // values.
    existing->owner = keep;
    auto same = OstrelHandler::CloneModel(model, existing);
    // With a target given, the same object is filled and returned; no second one is made.
    EXPECT_EQ(same, existing);
    EXPECT_EQ(existing->owner.get(), keep) << "a null reference of the model is not copied";
    EXPECT_EQ(existing->count, 5);

    auto* a = engine::SceneObject::create("A")->addComponent<engine::Text>();
    auto* b = engine::SceneObject::create("B")->addComponent<engine::Text>();
    a->text = "hello";
    a->fontSize = 30;
    // The component form writes into its second argument and returns a reference to it.
    EXPECT_EQ(&OstrelHandler::CloneModel(*a, *b), b);
    EXPECT_EQ(b->text, "hello");
    EXPECT_EQ(b->fontSize, 30);
}

TEST_F(OstrelHandlerTest, CloneFormProtoBufIsADeepCopyOfTheData) {
    auto* someone = engine::SceneObject::create("Someone");
    Sample model;
    // A quote and a backslash need escaping in most text formats, so they show whether strings
    // come back unchanged.
    model.title = "引号\"和\\";
    model.small = -7;
    model.big = std::numeric_limits<std::int64_t>::min();
    model.ratio = 0.1f;
    // Plain JSON has no number for infinity, so this value needs special care if the copy passes
    // through it.
    model.precise = std::numeric_limits<double>::infinity();
    model.flag = true;
    model.pos = {0.3f, -1, 2};
    model.ids = {5, 6};
    model.tint = {0.25f, 0.5f, 0.75f, 0.1f};
    model.owner = someone;
    model.setLabel("deep");

    auto copy = OstrelHandler::cloneFormProtoBuf(model);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), &model);
    EXPECT_EQ(copy->title, model.title);
    EXPECT_EQ(copy->small, -7);
    EXPECT_EQ(copy->big, model.big);
    EXPECT_EQ(copy->ratio, 0.1f);
    EXPECT_EQ(copy->precise, model.precise);
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->pos, model.pos);
    EXPECT_EQ(copy->ids, model.ids);
    EXPECT_EQ(copy->tint, model.tint);
    EXPECT_EQ(copy->label(), "deep");
    EXPECT_FALSE(copy->owner) << "references are not data: the copy keeps its default";
    // Changing the model after the copy proves that the two lists share no storage.
    model.ids.push_back(9);
    EXPECT_EQ(copy->ids.size(), 2u);
    // Leaving out the reference is normal behaviour, so it must not be logged.
    EXPECT_TRUE(log_.lines().empty());

    Sample bad;
    // One bad member does not stop the others. "many" is no number and two values do not fill a
    // vector of three, so both members keep their defaults with one line each, while the title is
    // still set.
    OstrelHandler::fromJson(*engine::TypeRegistry::instance().of<Sample>(), &bad,
                            nlohmann::json{{"count", "many"}, {"title", "ok"}, {"pos", {1, 2}}});
    EXPECT_EQ(bad.title, "ok");
    EXPECT_EQ(bad.count, 2);
    EXPECT_EQ(bad.pos, glm::vec3(1, 2, 3));
    EXPECT_EQ(log_.count("from JSON failed"), 2u);
}

TEST_F(OstrelHandlerTest, IEnumerableToHashTableNumbersTheElements) {
    std::vector<std::string> items{"a", "b", "c"};
    auto table = OstrelHandler::IEnumerableToHashTable(items);
    ASSERT_EQ(table.size(), 3u);
    std::int32_t expectedKey = 0;
    // The loop expects keys 0, 1, 2 in that order, so it checks the order of iteration along with
    // the numbering.
    for (const auto& [k, v] : table) {
        EXPECT_EQ(k, expectedKey);
        EXPECT_EQ(v, items[static_cast<std::size_t>(expectedKey)]);
        ++expectedKey;
    }
    EXPECT_TRUE(OstrelHandler::IEnumerableToHashTable(std::vector<int>{}).empty());
}

// ---- Digest ----

TEST(OstrelHandlerDigest, MD5Encrypt) {
    EXPECT_EQ(OstrelHandler::MD5Encrypt(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(OstrelHandler::MD5Encrypt("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(OstrelHandler::MD5Encrypt("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // The digest is taken over bytes, not characters, so this result depends on the encoding in
    // which the source is kept.
    EXPECT_EQ(OstrelHandler::MD5Encrypt("中文签名"), "ff7cc2fe46e4f5c086fa942f0d300d9a");
}

// ---- Time ----

struct CivilParts {
    int year;
    unsigned month, day;
    int hour, minute, second;
};

// Builds a calendar time with no zone attached. The same parts give the same LocalDate under any
// TZ setting; the zone matters only when the handler converts it to or from Unix time.
LocalDate localDate(const CivilParts& c) {
    using namespace std::chrono;
    return local_days{year{c.year} / month{c.month} / day{c.day}} + hours{c.hour} + minutes{c.minute} + seconds{c.second};
}

TEST_F(OstrelHandlerTest, UnixTimeNowAndOfTicks) {
    clockAt(1714536005, 0.75);
    // The clock stands at three quarters past the second, and the fraction is dropped rather than
    // rounded up.
    EXPECT_EQ(OstrelHandler::gettimer(), 1714536005);

    const std::int64_t e = OstrelHandler::UnixEpochTicks;
    // Ticks are 100 ns long and count from the start of year 1. There are 719162 days up to 1970,
    // and each has 864000000000 ticks, which gives this number.
    EXPECT_EQ(e, 621355968000000000);
    EXPECT_EQ(OstrelHandler::getunittimer(e), 0);
    EXPECT_EQ(OstrelHandler::getunittimer(e + 1714536005LL * 10000000 + 9999999), 1714536005);
    // Half a second before the epoch gives 0, where rounding down would give -1. In the same way
    // the next line turns -1.5 into -1, not -2.
    EXPECT_EQ(OstrelHandler::getunittimer(e - 5000000), 0) << "the fraction is dropped toward zero";
    EXPECT_EQ(OstrelHandler::getunittimer(e - 15000000), -1);
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_EQ(OstrelHandler::getunittimer(std::numeric_limits<std::int64_t>::min()), 0);
    // 3000000000 seconds is above 2147483647. The result for a refused time is 0, which is also
    // the correct answer for the epoch, so only the log tells them apart.
    EXPECT_EQ(OstrelHandler::getunittimer(e + 3000000000LL * 10000000), 0);
    EXPECT_EQ(log_.count("does not fit a 32-bit Unix time"), 2u);

    clockAt(3000000000);
    EXPECT_EQ(OstrelHandler::gettimer(), 0);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "does not fit a 32-bit Unix time"));
}

TEST_F(OstrelHandlerTest, LocalDatesFollowTheDeviceZone) {
    struct Case {
        const char* zone;
        std::int32_t unix;
        CivilParts local;
    };
    // In a POSIX zone text the sign is reversed: "CST-8" is eight hours ahead of UTC. So
    // 1714536005, which is 04:00:05 UTC, reads as 12:00:05. The last row is the lowest 32-bit
    // time.
    const Case cases[] = {
        {"UTC0", 0, {1970, 1, 1, 0, 0, 0}},
        {"CST-8", 0, {1970, 1, 1, 8, 0, 0}},
        {"CST-8", 1714536005, {2024, 5, 1, 12, 0, 5}},
        {"CST-8", -1, {1970, 1, 1, 7, 59, 59}},
        {"EST5EDT,M3.2.0,M11.1.0", 1719835200, {2024, 7, 1, 8, 0, 0}},   // summer: UTC-4
        {"EST5EDT,M3.2.0,M11.1.0", 1704110400, {2024, 1, 1, 7, 0, 0}},   // winter: UTC-5
        {"CST-8", std::numeric_limits<std::int32_t>::min(), {1901, 12, 14, 4, 45, 52}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix));
        // Lives for one row only, so the earlier zone is back before the next row sets its own.
        ScopedZone zone(c.zone);
        EXPECT_EQ(OstrelHandler::timerToDate(c.unix), localDate(c.local));
        // The way back must give the same number, both from the date and from its tick count.
        EXPECT_EQ(OstrelHandler::dateToTimer(localDate(c.local)), c.unix);
        EXPECT_EQ(OstrelHandler::dateToTimer(OstrelHandler::dateToTicks(localDate(c.local))), c.unix);
    }
    EXPECT_TRUE(log_.lines().empty());

    ScopedZone zone("CST-8");
    using namespace std::chrono;
    // A UTC date must not be shifted by the local zone: 04:00:05 UTC is the same moment as
    // 12:00:05 in this zone.
    EXPECT_EQ(OstrelHandler::dateToTimer(UtcDate(sys_days{year{2024} / 5 / 1} + hours{4} + seconds{5})), 1714536005);
    EXPECT_EQ(OstrelHandler::dateToTimer(localDate({1970, 1, 1, 7, 59, 59}) + Ticks(5000000)), 0)
        << "the fraction is dropped toward zero";
    // The year 2100 lies past the 32-bit limit, which is reached in 2038.
    EXPECT_EQ(OstrelHandler::dateToTimer(localDate({2100, 1, 1, 0, 0, 0})), 0);
    EXPECT_EQ(OstrelHandler::dateToTimer(std::int64_t{-1}), 0);
    // One tick beyond the last allowed date, as -1 above is one tick before the first.
    EXPECT_EQ(OstrelHandler::dateToTimer(OstrelHandler::MaxDateTicks + 1), 0);
    // One line for each of the three refused values; the valid conversions before them add none.
    EXPECT_EQ(lines(LogLevel::Error), 3u);
}

TEST_F(OstrelHandlerTest, GetTimeAndConvertDateTimeIntCountFromTheLocalEpoch) {
    ScopedZone zone("CST-8");
    // Zero seconds is the epoch as the local clock showed it, 08:00 in this zone, not midnight.
    EXPECT_EQ(OstrelHandler::GetTime("0"), localDate({1970, 1, 1, 8, 0, 0}));
    EXPECT_EQ(OstrelHandler::GetTime("1714536005"), localDate({2024, 5, 1, 12, 0, 5}));
    EXPECT_EQ(OstrelHandler::GetTime(" -86400"), localDate({1969, 12, 31, 8, 0, 0}));
    // Almost a whole second is added and still dropped.
    EXPECT_EQ(OstrelHandler::ConvertDateTimeInt(localDate({2024, 5, 1, 12, 0, 5}) + Ticks(9999999)), 1714536005);
    // This is 24 hours after the local epoch of 08:00 on the first of January.
    EXPECT_EQ(OstrelHandler::ConvertDateTimeInt(OstrelHandler::dateToTicks(localDate({1970, 1, 2, 8, 0, 0}))), 86400);
    for (const char* text : {"123456789", "-5", "2147483647"}) {
        auto date = OstrelHandler::GetTime(text);
        // Must stop the test here, since the next line reads the optional's content.
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(std::to_string(OstrelHandler::ConvertDateTimeInt(*date)), text);
    }
    EXPECT_TRUE(log_.lines().empty());

    EXPECT_FALSE(OstrelHandler::GetTime("12a"));
    EXPECT_FALSE(OstrelHandler::GetTime(""));
    // A well-formed number, but too far in the future to be a date. Text that cannot be used gives
    // an empty optional, not the epoch.
    EXPECT_FALSE(OstrelHandler::GetTime("999999999999999"));
    EXPECT_EQ(OstrelHandler::ConvertDateTimeInt(localDate({2100, 1, 1, 0, 0, 0})), 0);
    EXPECT_EQ(OstrelHandler::ConvertDateTimeInt(std::int64_t{-3}), 0);
    // Three refused texts and two refused dates.
    EXPECT_EQ(lines(LogLevel::Error), 5u);
}

TEST_F(OstrelHandlerTest, TimeTextsByType) {
    ScopedZone zone("CST-8");
    const std::int32_t noon = 1714536005;   // 2024-05-01 12:00:05 local
    const std::int32_t early = 1714525507;  // 2024-05-01 09:05:07 local
    struct Case {
        std::int32_t t;
        int type;
        const char* text;
    };
    // Month and day are not padded, while hours, minutes and seconds are, and two spaces separate
    // the date from the time. A type outside the known ones gives an empty text.
    const Case cases[] = {
        {noon, 0, "2024/5/1  12:00:05"}, {noon, 1, "2024/5/1  12:00"}, {noon, 2, "12:00"},
        {noon, 3, "12:00:05"},           {noon, 4, "2024/5/1"},        {noon, 7, ""},
        {noon, -1, ""},                  {early, 0, "2024/5/1  09:05:07"}, {0, 3, "08:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(OstrelHandler::getTimeStr(c.t, c.type), c.text) << c.type;
}

TEST_F(OstrelHandlerTest, DelayTextsSayHowLongAgo) {
    ScopedZone zone("CST-8");
    const std::int32_t now = 1714536005;
    // The extra half second must not push a result over a limit: 59.5 seconds is still less than a
    // minute.
    clockAt(now, 0.5);
    // Gives the local date, in ticks, that lies this many seconds before the fixed clock. The
    // number is the same as `now`, so the two have to change together.
    auto ago = [](std::int32_t seconds) {
        return OstrelHandler::dateToTicks(OstrelHandler::timerToDate(1714536005 - seconds));
    };
    struct Case {
        std::int32_t secondsAgo;
        const char* text;
    };
    // Each unit is rounded down: 90 minutes is one hour, and 23:59:59 is still 23 hours. A time in
    // the future reads the same as the present moment.
    const Case cases[] = {
        {0, "刚刚"},        {30, "刚刚"},       {59, "刚刚"},         {60, "1分钟前"},
        {5 * 60, "5分钟前"}, {90 * 60, "1小时前"}, {23 * 3600 + 3599, "23小时前"}, {86400, "1天前"},
        {3 * 86400 + 5, "3天前"}, {-3600, "刚刚"},
    };
    for (const auto& c : cases) EXPECT_EQ(OstrelHandler::getDelayTimeStr(ago(c.secondsAgo)), c.text) << c.secondsAgo;
    EXPECT_TRUE(log_.lines().empty());
    // A negative tick count is no date, so the text is empty and the log says why.
    EXPECT_EQ(OstrelHandler::getDelayTimeStr(-1), "");
    EXPECT_TRUE(log_.contains(LogLevel::Error, "is not a date"));
}

TEST(OstrelHandlerClock, ClockTexts) {
    EXPECT_EQ(OstrelHandler::clockneedzero(7), "07");
    EXPECT_EQ(OstrelHandler::clockneedzero(0), "00");
    EXPECT_EQ(OstrelHandler::clockneedzero(9), "09");
    EXPECT_EQ(OstrelHandler::clockneedzero(10), "10");
    // Two digits are a minimum width; longer numbers are not cut.
    EXPECT_EQ(OstrelHandler::clockneedzero(123), "123");
    // 3725 seconds in all. The minute form folds the hour into the minutes, 60 + 2 = 62.
    const std::int32_t oneHourTwoMinutesFive = 3600 + 2 * 60 + 5;
    EXPECT_EQ(OstrelHandler::getclock(oneHourTwoMinutesFive), "01:02:05");
    EXPECT_EQ(OstrelHandler::getclockForMinute(oneHourTwoMinutesFive), "62:05");
    EXPECT_EQ(OstrelHandler::getclockStr(oneHourTwoMinutesFive), "01小时02分钟05秒");
    // Hours do not wrap at 24 and may take more than two digits.
    EXPECT_EQ(OstrelHandler::getclock(100 * 3600 + 59), "100:00:59");
    // Seconds are dropped in the text with days, so the odd second here leaves no trace.
    EXPECT_EQ(OstrelHandler::getclockStrdays(86400 + 3600 + 60 + 1), "01天01时01分");
    EXPECT_EQ(OstrelHandler::getclockStrdays(12 * 86400 + 23 * 3600 + 59 * 60 + 59), "12天23时59分");
    EXPECT_EQ(OstrelHandler::getclock(0), "00:00:00");
}

// ---- Numbers ----

TEST_F(OstrelHandlerTest, GiveLoopNumWrapsCyclically) {
    struct Case {
        std::int32_t num, minnum, maxnum, expected;
    };
    // Both ends belong to the range, so 1 to 10 has size 10. For -15 the distance from the minimum
    // is -16, which wraps to 4 and gives 1 + 4 = 5. In the last row the size is 2147483649 and the
    // distance 4294967295, too large for 32 bits; the remainder 2147483646 added to the minimum
    // gives -2.
    const Case cases[] = {
        {11, 1, 10, 1},  {0, 1, 10, 10}, {5, 1, 10, 5},   {1, 1, 10, 1},   {10, 1, 10, 10},
        {20, 1, 10, 10}, {21, 1, 10, 1}, {-15, 1, 10, 5}, {-9, 1, 10, 1},  {7, 3, 3, 3},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OstrelHandler::giveLoopNum(c.num, c.minnum, c.maxnum), c.expected)
            << c.num << " in [" << c.minnum << ", " << c.maxnum << "]";
    }
    EXPECT_TRUE(log_.lines().empty());
    // From 1 to 0 the size is 0 - 1 + 1 = 0, and a remainder by zero is undefined, so the number
    // comes back unchanged with an error.
    EXPECT_EQ(OstrelHandler::giveLoopNum(5, 1, 0), 5) << "a range of size 0 is refused";
    EXPECT_EQ(lines(LogLevel::Error), 1u);
}

TEST_F(OstrelHandlerTest, ZrandAndRandScrambleIn64Bits) {
    struct Case {
        std::int32_t zn, fw, expected;
    };
    // Changing the sign of the input changes only the sign of the result, and zero stays zero.
    const Case cases[] = {
        {3, 100, 27}, {5, 1000, 315}, {-3, 100, -27}, {0, 7, 0},
        {3000001, 1000007, 72219}, {-3000001, 1000007, -72219}, {2000000000, 97, 14},
    };
    for (const auto& c : cases) EXPECT_EQ(OstrelHandler::zrand(c.zn, c.fw), c.expected) << c.zn;

    // Rand against the stepping rule written as the plain loop.
    auto model = [](std::int32_t& seed, std::int32_t n, std::int32_t m, std::int32_t lo, std::int32_t hi) {
        std::int64_t a = static_cast<std::int64_t>(seed) + hi + 2;
        do a -= hi;
        while (a > static_cast<std::int64_t>(lo) + hi);
        seed = static_cast<std::int32_t>(a);
        return OstrelHandler::zrand(seed, n) / m;
    };
    // The starts lie on both sides of the limit 24001, below zero, and near the top of the 32-bit
    // range.
    for (std::int32_t start : {0, 1, 7, 2001, 22000, 24001, 24002, 100000, -5000, 2147480000}) {
        std::int32_t a = start, b = start;
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(OstrelHandler::Rand(a, 2000, 3, 2001, 22000), model(b, 2000, 3, 2001, 22000)) << start;
            // The seeds are compared after each step, because equal results alone could hide seeds
            // that have drifted apart.
            ASSERT_EQ(a, b);
        }
    }
    std::int32_t seed = 0;
    EXPECT_EQ(OstrelHandler::DoRand(seed), 4);
    // The seed moves by 2 each time while it stays under the limit, as in the loop above.
    EXPECT_EQ(seed, 2);
    EXPECT_EQ(OstrelHandler::DoRand(seed), 32);
    EXPECT_EQ(seed, 4);
    EXPECT_TRUE(log_.lines().empty());

    // Divisors of zero and a step that never ends are refused; the seed stays.
    EXPECT_EQ(OstrelHandler::zrand(3, 0), 0);
    // In turn a zero modulus, a zero divisor, and a hi of 0 or -4, by which repeated subtraction
    // could never bring the value down.
    for (auto [n, m, hi] : {std::tuple{0, 1, 10}, std::tuple{10, 0, 10}, std::tuple{10, 1, 0}, std::tuple{10, 1, -4}}) {
        std::int32_t s = 77;
        EXPECT_EQ(OstrelHandler::Rand(s, n, m, 1, hi), 0);
        EXPECT_EQ(s, 77);
    }
    // One from zrand and four from the loop.
    EXPECT_EQ(lines(LogLevel::Error), 5u);
}

TEST_F(OstrelHandlerTest, RandomRangesStayInTheirRange) {
    // A fixed seed makes the draws repeatable, so the checks on how many values turn up do not
    // fail by chance from run to run.
    OstrelHandler::random().seed(12345);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 400; ++i) {
        std::int32_t v = OstrelHandler::RandomRange(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    // The upper bound is left out, so the possible values are 3, 4, 5 and 6.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(OstrelHandler::RandomRange(5, 5), 5);
    // An empty or reversed range gives back its first argument and logs nothing.
    EXPECT_EQ(OstrelHandler::RandomRange(5, 3), 5);
    // A span wider than 31 bits does not overflow.
    const std::int32_t wide = OstrelHandler::RandomRange(std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max());
    // The difference is taken in 64 bits, since it could exceed 32. The result is expected less
    // than 100000 above the lower bound, even though the span is 4294967295.
    EXPECT_LT(static_cast<std::int64_t>(wide) - std::numeric_limits<std::int32_t>::min(), 100000);

    for (auto [v1, v2] : {std::pair{0, 20}, std::pair{-20, -2}, std::pair{-6, 10}}) {
        std::set<std::int32_t> odd;
        for (int i = 0; i < 300; ++i) {
            std::int32_t v = OstrelHandler::RangeForOdd(v1, v2);
            // Compared with 0 and not with 1, because the remainder of a negative odd number is -1
            // in C++.
            ASSERT_NE(v % 2, 0) << v;
            ASSERT_GE(v, v1 + 2);
            ASSERT_LE(v, v2 - 2);
            odd.insert(v);
        }
        // From 0 to 20 the odd values between 2 and 18 run from 3 to 17, which makes (20 - 0 - 4)
        // / 2 = 8, and 300 draws are expected to hit them all.
        EXPECT_EQ(static_cast<int>(odd.size()), (v2 - v1 - 4) / 2) << v1 << ".." << v2;
    }
    EXPECT_EQ(OstrelHandler::RangeForOdd(0, 4), 3) << "a single-point draw";
    EXPECT_TRUE(log_.lines().empty());
    // Too narrow a range is refused with 0, which cannot be mistaken for a draw because it is
    // even.
    EXPECT_EQ(OstrelHandler::RangeForOdd(0, 3), 0);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "RangeForOdd"));
}

TEST_F(OstrelHandlerTest, ServerTimerIsReadableAndWritable) {
    // The value is shared by the whole process, so it is kept here and put back at the end for the
    // tests that follow. The checks in between are EXPECTs, so a failure does not skip that last
    // step.
    const std::int32_t first = OstrelHandler::servertimer();
    EXPECT_GT(first, 0);
    OstrelHandler::servertimer(123);
    EXPECT_EQ(OstrelHandler::servertimer(), 123);
    OstrelHandler::servertimer(first);
}

}  // namespace
