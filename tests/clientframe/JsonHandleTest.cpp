// The framework's own JSON reader and writer: trees of texts, what is not decoded, malformed
// texts, the writer's forms and the small helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientframe/table/JsonHandle.h"
#include "engine/core/Log.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

// Stripping comes first because parsejson does not skip white space itself. Tests that call
// parsejson directly therefore pass compact text.
DynValue read(std::string_view text) { return JsonHandle::parsejson(JsonHandle::ClearExtraJson(text)); }

TEST(JsonHandleTest, ClearExtraJsonRemovesWhiteSpaceEverywhere) {
    EXPECT_EQ(JsonHandle::ClearExtraJson("{ \"a b\" :\t[1,\r\n 2] }"), "{\"ab\":[1,2]}");
    // Also inside strings: a value with a space is read without it.
    EXPECT_EQ(read(R"({"title": "big kite"})")["title"].asText(), "bigkite");
}

TEST(JsonHandleTest, ReadsTheNestedExample) {
    DynValue t = read(R"({"a": [1, {"b": "x"}], "c": true})");
    ASSERT_TRUE(t.isMap());
    ASSERT_EQ(t.size(), 2u);
    const DynValue& a = t["a"];
    ASSERT_TRUE(a.isList());
    ASSERT_EQ(a.size(), 2u);
    // Numbers and booleans are not converted while reading, so the expected values are the texts
    // "1" and "true".
    EXPECT_EQ(a[0], DynValue("1"));
    ASSERT_TRUE(a[1].isMap());
    EXPECT_EQ(a[1], DynValue(DynValue::Map{{"b", DynValue("x")}}));
    EXPECT_EQ(t["c"], DynValue("true"));
}

TEST(JsonHandleTest, EmptyAndNonTableTexts) {
    EXPECT_TRUE(JsonHandle::parsejson("[]").isList());
    EXPECT_EQ(JsonHandle::parsejson("[]").size(), 0u);
    EXPECT_TRUE(JsonHandle::parsejson("{}").isMap());
    EXPECT_EQ(JsonHandle::parsejson("{}").size(), 0u);
    // Text that does not open with a brace or bracket reads as null and raises no error. Even one
    // leading space has this effect, so callers should check for null as well as catch exceptions.
    for (const char* nothing : {"", "12", "\"a\"", "true", " {}", "x{}"}) {
        EXPECT_TRUE(JsonHandle::parsejson(nothing).isNull()) << nothing;
    }
}

TEST(JsonHandleTest, ScalarsStayTextsAndEscapesAreNotDecoded) {
    // By the time it is parsed, the value of "q" has lost its space and ends in a backslash and
    // two quotes. Trimming removes both of those quotes, which leaves the lone backslash at the
    // end of the expected text.
    DynValue t = read(R"({"n": -1.5e3, "t": true, "z": null, "s": "a:b,c{d}[e]", "q": "say \"hi\"", "nl": "a\nb",
                         "e": "", "n2": 12, "n2": 13, "arr": [[], {}, "", 7]})");
    EXPECT_EQ(t["n"], DynValue("-1.5e3"));
    EXPECT_EQ(t["t"], DynValue("true"));
    EXPECT_EQ(t["z"], DynValue("null"));
    EXPECT_EQ(t["s"], DynValue("a:b,c{d}[e]"));   // structure inside strings is text
    EXPECT_EQ(t["q"], DynValue(R"(say\"hi\)"));    // quotes trimmed at both ends only, escapes kept
    EXPECT_EQ(t["nl"], DynValue(R"(a\nb)"));
    EXPECT_EQ(t["e"], DynValue(""));
    EXPECT_EQ(t["n2"], DynValue("13"));            // a repeated name: the last wins
    const DynValue& arr = t["arr"];
    ASSERT_EQ(arr.size(), 4u);
    EXPECT_TRUE(arr[0].isList());
    EXPECT_TRUE(arr[1].isMap());
    EXPECT_EQ(arr[2], DynValue(""));
    EXPECT_EQ(arr[3], DynValue("7"));
    // Empty elements of an array are empty texts.
    DynValue gaps = JsonHandle::parsejson("[1,,2,]");
    // Each comma separates two elements, so three commas make four, and the trailing one adds an
    // empty text at the end.
    EXPECT_EQ(gaps, DynValue(DynValue::List{"1", "", "2", ""}));
}

TEST(JsonHandleTest, MalformedTextsRaiseAClearErrorAndNoTree) {
    // Only a fragment of the message is compared, so the wording around it may change without
    // breaking the test.
    struct Case {
        const char* json;
        const char* says;
    };
    // Objects are stricter than arrays about a trailing comma: it leaves an empty member, which
    // fails for want of a colon. Text between a separator and a nested value, or after the nested
    // value, is an error too and is not dropped.
    const Case cases[] = {
        {R"({"a":"b})", "unmatched double quote"},
        {R"({"a":[1,2})", "not closed"},
        {R"({"a"})", "has no \":\""},
        {R"({"a":1,})", "has no \":\""},
        {R"({{"a":1}})", "no name"},
        {R"({"a":[1]x,"b":2})", "where \",\" should follow"},
        {R"([x{"a":1}])", "before a nested value"},
        {R"({"a":x[1]})", "before a nested value"},
        {"{", "no closer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)JsonHandle::parsejson(c.json);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through the framework.
            FAIL() << "no error";
        } catch (const JsonTableError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(JsonHandleTest, NestingIsBoundedWithoutCrashing) {
    // A depth of 2 gives "[[]]": each level holds one element except the innermost, which is empty
    // and ends the walk below.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    DynValue ok = JsonHandle::parsejson(nested(JsonHandle::kMaxDepth));
    const DynValue* at = &ok;
    int depth = 1;
    while (at->size() == 1) at = &(*at)[0], ++depth;
    // The count starts at 1 for the outermost list, so a text of exactly kMaxDepth levels must be
    // accepted in full.
    EXPECT_EQ(depth, JsonHandle::kMaxDepth);
    EXPECT_THROW(JsonHandle::parsejson(nested(JsonHandle::kMaxDepth + 1)), JsonTableError);
    // Nesting this deep must end in the ordinary error and not in an exhausted call stack. The
    // text of braces further down is not closed either, and it must fail with the same exception
    // type.
    EXPECT_THROW(JsonHandle::parsejson(nested(100000)), JsonTableError);
    EXPECT_THROW(JsonHandle::parsejson(std::string(100000, '{')), JsonTableError);
}

TEST(JsonHandleTest, WriterForms) {
    DynValue t = DynValue::Map{};
    t["name"] = "kite";
    t["count"] = 3;
    t["ratio"] = 0.5;
    t["on"] = true;
    t["ids"] = DynValue::List{1, "2"};
    t["sub"] = DynValue::Map{{"k", DynValue("v")}};
    t["none"] = DynValue::List{};
    // Integers are written bare, while doubles and booleans are written as quoted texts. Members
    // come out in insertion order, which makes the whole string predictable.
    EXPECT_EQ(JsonHandle::Hashtabletojson(t, 0),
              R"({"name":"kite","count":3,"ratio":"0.5","on":"true","ids":[1,"2"],"sub":{"k":"v"},"none":[]})");
    // The second argument shapes the outermost value only: 1 writes a list as an array, 0 writes
    // it as an object named by index. The nested "ids" above stays an array even with 0.
    EXPECT_EQ(JsonHandle::Hashtabletojson(DynValue::List{"a", 1}, 1), R"(["a",1])");
    EXPECT_EQ(JsonHandle::Hashtabletojson(DynValue::List{"a", 1}, 0), R"({"0":"a","1":1})");
    EXPECT_EQ(JsonHandle::Hashtabletojson(DynValue::List{}, 1), "[]");
    EXPECT_EQ(JsonHandle::Hashtabletojson(DynValue::Map{}, 0), "{}");
    // Texts are written as they stand: what the reader kept undecoded goes back the same.
    DynValue read1 = JsonHandle::parsejson(R"({"q":"a\"b","u":"http://a/b?c=1,2"})");
    EXPECT_EQ(JsonHandle::Hashtabletojson(read1, 0), R"({"q":"a\"b","u":"http://a/b?c=1,2"})");
    EXPECT_EQ(JsonHandle::parsejson(JsonHandle::Hashtabletojson(t, 0))["sub"]["k"], DynValue("v"));
}

TEST(JsonHandleTest, WriterRefusesWhatIsNotATable) {
    engine::LogCapture log;
    // A map is written as an object even when an array was asked for. The mismatch costs only a
    // warning, whereas a plain text as the root throws.
    EXPECT_EQ(JsonHandle::Hashtabletojson(DynValue::Map{{"a", DynValue(1)}}, 1), R"({"a":1})");
    EXPECT_TRUE(log.contains(engine::LogLevel::Warning, "written as an object"));
    EXPECT_THROW(JsonHandle::Hashtabletojson(DynValue("x"), 0), JsonTableError);
    DynValue deep = DynValue::List{};
    // Starting from one empty list, the loop adds kMaxDepth + 1 more around it, which exceeds the
    // limit by two. Moving the value avoids copying the whole tree at each step.
    for (int i = 0; i < JsonHandle::kMaxDepth + 1; ++i) deep = DynValue::List{std::move(deep)};
    EXPECT_THROW(JsonHandle::Hashtabletojson(deep, 1), JsonTableError);
}

TEST(JsonHandleTest, WalkLogAndTextHelpers) {
    DynValue t = read(R"({"cfg": {"servers": ["a", {"host": "h"}]}, "v": "1"})");
    // Each step is a name in a map or a decimal index in a list, so "1" selects the second server.
    // The result points into the tree and is valid only while the tree lives unchanged; an empty
    // path gives the root itself.
    const DynValue* host = JsonHandle::getstrlist(t, {"cfg", "servers", "1"});
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->find("host")->asText(), "h");
    EXPECT_EQ(JsonHandle::getstrlist(t, {}), &t);
    // A missing name, an index past the end and a step into a plain text all give a null pointer
    // and do not throw.
    EXPECT_EQ(JsonHandle::getstrlist(t, {"cfg", "nothere"}), nullptr);
    EXPECT_EQ(JsonHandle::getstrlist(t, {"cfg", "servers", "5"}), nullptr);
    EXPECT_EQ(JsonHandle::getstrlist(t, {"v", "x"}), nullptr);

    engine::LogCapture log;
    JsonHandle::debughashtable(t, "root.");
    // One line is logged for each scalar, with its path joined by dots after the given prefix.
    // Containers add to the path but get no line of their own.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"root.cfg.servers.0    a", "root.cfg.servers.1.host    h",
                                                     "root.v    1"}));

    engine::OrderedMap<std::string, int> dic{{"a", 1}, {"b", 2}};
    // These helpers write keys and values without quotes, so their output is meant for reading and
    // is not JSON that could be parsed back to the same texts.
    EXPECT_EQ(JsonHandle::dictoKVstring(dic), "[{a,1},{b,2}]");
    EXPECT_EQ(JsonHandle::dictoKVstring(engine::OrderedMap<int, std::string>{}), "[]");
    EXPECT_EQ(JsonHandle::dictoKVstring(t["cfg"]["servers"][1]), "[{host,h}]");
    EXPECT_EQ(JsonHandle::listToArrayString(std::vector<int>{1, 2, 3}), "[1,2,3]");
    EXPECT_EQ(JsonHandle::listToArrayString(std::vector<std::string>{}), "[]");
    EXPECT_EQ(JsonHandle::listToArrayString(DynValue(DynValue::List{"a", true})), "[a,true]");
}

}  // namespace
