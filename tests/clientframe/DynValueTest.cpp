// The untyped value of the framework: kinds, text forms, containers, typed values and the
// standard text parses.
#include <gtest/gtest.h>

#include <limits>

#include "clientframe/util/DynValue.h"
#include "engine/core/FieldValue.h"

using Com::Ostrel::OstrelClientFrame::DynValue;
using Com::Ostrel::OstrelClientFrame::DynValueError;
using Kind = DynValue::Kind;

namespace {

// The table pairs each literal with the kind its constructor must pick and with its text form.
// Kind and text are checked separately because the text alone does not tell the kind: the double
// 2.0 prints as "2", just as an integer would.
TEST(DynValueTest, LiteralsTakeTheirKindAndTextForm) {
    struct Case {
        DynValue value;
        Kind kind;
        std::string text;
    };
    // A float is widened to double before it is printed, so 0.1f shows the digits of its exact
    // neighbour, 0.10000000149011612, and not 0.1. Texts inside a list or map are written without
    // quotes, which is why the list prints as [1, a, [true]].
    const Case cases[] = {
        {DynValue(), Kind::Null, ""},
        {nullptr, Kind::Null, ""},
        {true, Kind::Bool, "true"},
        {false, Kind::Bool, "false"},
        {42, Kind::Int, "42"},
        {std::int64_t{-9000000000}, Kind::Int, "-9000000000"},
        {static_cast<unsigned short>(7), Kind::Int, "7"},
        {1.5, Kind::Double, "1.5"},
        {2.0, Kind::Double, "2"},
        {0.1f, Kind::Double, "0.10000000149011612"},
        {"kite", Kind::Text, "kite"},
        {std::string("中文"), Kind::Text, "中文"},
        {DynValue::List{1, "a", DynValue::List{true}}, Kind::List, "[1, a, [true]]"},
        {DynValue::Map{{"id", 3}, {"name", "x"}}, Kind::Map, "{id: 3, name: x}"},
        {glm::vec3(1, 2.5f, -3), Kind::Typed, "(1, 2.5, -3)"},
        {glm::vec2(0.5f, 4), Kind::Typed, "(0.5, 4)"},
        {engine::Color(1, 0, 0.5f, 1), Kind::Typed, "(1, 0, 0.5, 1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind) << c.text;
        EXPECT_EQ(c.value.asText(), c.text);
        EXPECT_EQ(c.value.isNull(), c.kind == Kind::Null) << c.text;
    }
}

// Accessors convert in one direction only: an integer may be read as a double, while a double,
// even one that could be rounded, is refused as an integer. Every other mismatch here throws
// DynValueError.
TEST(DynValueTest, TypedAccessorsRefuseOtherKinds) {
    DynValue i = 3, d = 2.5, t = "3", l = DynValue::List{}, m = DynValue::Map{};
    EXPECT_EQ(i.asInt(), 3);
    EXPECT_DOUBLE_EQ(i.asDouble(), 3.0);
    EXPECT_DOUBLE_EQ(d.asDouble(), 2.5);
    EXPECT_THROW((void)d.asInt(), DynValueError);
    EXPECT_THROW((void)t.asInt(), DynValueError) << "text is not silently parsed by an accessor";
    EXPECT_THROW((void)i.asBool(), DynValueError);
    EXPECT_THROW((void)m.asList(), DynValueError);
    EXPECT_THROW((void)l.asMap(), DynValueError);
    EXPECT_THROW((void)i.typed(), DynValueError);
    // The throw comes from the constructor. 18446744073709551615 lies above the signed 64-bit
    // maximum of 9223372036854775807 and would otherwise wrap to -1.
    EXPECT_THROW((void)DynValue(std::numeric_limits<std::uint64_t>::max()), DynValueError);
}

TEST(DynValueTest, MapsKeepInsertionOrderAndListsGrow) {
    // A null value becomes a map on its first subscript by name, so no explicit map is needed
    // here.
    DynValue row;
    row["z"] = 1;
    row["a"] = "two";
    // The first subscript adds "m" as null and the second turns that null into a nested map.
    row["m"]["inner"] = 3.5;
    row["z"] = 10;  // replaced in place
    ASSERT_TRUE(row.isMap());
    std::vector<std::string> keys;
    for (const auto& [k, v] : row.asMap()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(row["z"].asInt(), 10);
    EXPECT_EQ(row.find("m")->find("inner")->asDouble(), 3.5);
    // Unlike the subscript, find does not add a missing name: it returns a null pointer, and the
    // size below is still 3.
    EXPECT_EQ(row.find("nope"), nullptr);
    EXPECT_FALSE(DynValue(5).contains("x"));
    EXPECT_EQ(row.size(), 3u);

    DynValue list;
    // The same null start becomes a list when the first call is push_back.
    list.push_back(1);
    list.push_back("b");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].asText(), "b");
    // An index past the end throws instead of growing the list, in contrast to a missing name in a
    // map.
    EXPECT_THROW((void)list[std::size_t{2}], std::out_of_range);
    EXPECT_THROW((void)DynValue(5)["key"], DynValueError) << "a number does not turn into a map";
}

TEST(DynValueTest, EqualityComparesKindAndContents) {
    EXPECT_EQ(DynValue(1), DynValue(1));
    // Kind is compared before the number, so 1 and 1.0 differ although asDouble would give the
    // same result for both.
    EXPECT_NE(DynValue(1), DynValue(1.0));
    EXPECT_NE(DynValue("1"), DynValue(1));
    EXPECT_EQ(DynValue(glm::vec3(1, 2, 3)), DynValue(glm::vec3(1, 2, 3)));
    EXPECT_NE(DynValue(glm::vec3(1, 2, 3)), DynValue(glm::vec3(1, 2, 4)));
    // Insertion order is kept for iteration but does not count in equality; for lists, order does
    // count. The extra parentheses keep the commas inside the braces from being taken as macro
    // argument separators.
    EXPECT_EQ((DynValue::Map{{"a", 1}, {"b", 2}}), (DynValue::Map{{"b", 2}, {"a", 1}}));
    EXPECT_NE((DynValue::Map{{"a", 1}}), (DynValue::Map{{"a", 1}, {"b", 2}}));
    EXPECT_EQ((DynValue::List{1, "x"}), (DynValue::List{1, "x"}));
    EXPECT_NE((DynValue::List{1, "x"}), (DynValue::List{"x", 1}));
}

TEST(DynValueTest, FieldValuesConvertBothWays) {
    // Plain field values become plain values; typed ones stay typed.
    EXPECT_EQ(DynValue(engine::FieldValue(std::int64_t{5})), DynValue(5));
    EXPECT_EQ(DynValue(engine::FieldValue("t")), DynValue("t"));
    EXPECT_TRUE(DynValue(engine::FieldValue()).isNull());
    // Elements are converted one by one and keep their kinds, so the result holds an integer and a
    // double.
    EXPECT_EQ(DynValue(engine::FieldValue(engine::FieldList{1, 2.5})), (DynValue::List{1, 2.5}));
    EXPECT_TRUE(DynValue(engine::FieldValue(glm::quat(1, 0, 0, 0))).isTyped());
    EXPECT_TRUE(DynValue(engine::FieldValue(engine::Ref<engine::SceneObject>())).isNull())
        << "an empty reference is nothing";

    // On the way back a list becomes a FieldList. The int literal 1 comes out as std::int64_t, so
    // callers must ask for that type and not for int.
    engine::FieldValue back = DynValue(DynValue::List{1, "a", glm::vec2(1, 2)}).toFieldValue();
    ASSERT_TRUE(back.is<engine::FieldList>());
    const auto& l = back.as<engine::FieldList>();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].as<std::int64_t>(), 1);
    EXPECT_EQ(l[1].as<std::string>(), "a");
    EXPECT_EQ(l[2].as<glm::vec2>(), glm::vec2(1, 2));
    // A map is refused as a whole, even though its only value would convert by itself.
    EXPECT_THROW((void)DynValue(DynValue::Map{{"a", 1}}).toFieldValue(), DynValueError);
}

TEST(DynValueTest, StandardParses) {
    struct IntCase {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // An absent value means that the parse must throw. White space is accepted around the number
    // but not within it, and at most one sign may lead. 9223372036854775808 is one past the
    // maximum and is refused, not clamped.
    const IntCase ints[] = {
        {"12", 12},      {"  -42\t", -42}, {"+7", 7},         {"0", 0},
        {"9223372036854775807", INT64_MAX},  {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"12a", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"+-5", std::nullopt}, {"1 2", std::nullopt}, {"1.0", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : ints) {
        // The parses report failure with engine::FieldError, not with the DynValueError that the
        // accessors throw, so a handler for one does not stand in for the other.
        if (c.value) EXPECT_EQ(DynValue::parseInteger(c.text), *c.value) << c.text;
        else EXPECT_THROW((void)DynValue::parseInteger(c.text), engine::FieldError) << c.text;
    }

    struct RealCase {
        const char* text;
        std::optional<float> value;
    };
    // Digits may be missing on one side of the point but not on both. 1e40 is well-formed yet
    // exceeds the largest float, about 3.4e38, and is refused instead of becoming infinity.
    const RealCase reals[] = {
        {"1.5", 1.5f},       {" -2e1 ", -20.0f},      {".5", 0.5f},         {"3.", 3.0f},
        {"+0.25", 0.25f},    {"1E-2", 0.01f},         {"1,5", std::nullopt}, {"abc", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e", std::nullopt},  {"", std::nullopt},
        {"1e40", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& c : reals) {
        if (c.value) EXPECT_FLOAT_EQ(DynValue::parseSingle(c.text), *c.value) << c.text;
        else EXPECT_THROW((void)DynValue::parseSingle(c.text), engine::FieldError) << c.text;
    }

    // Case and surrounding white space are ignored, but only the two words count; there is no
    // numeric form.
    EXPECT_TRUE(DynValue::parseBoolean("True"));
    EXPECT_TRUE(DynValue::parseBoolean(" tRuE\n"));
    EXPECT_FALSE(DynValue::parseBoolean("FALSE"));
    EXPECT_THROW((void)DynValue::parseBoolean("yes"), engine::FieldError);
    EXPECT_THROW((void)DynValue::parseBoolean("1"), engine::FieldError);
}

}  // namespace
