// XML tables: rows, the keyed readers, malformed documents and the version-file writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientframe/table/XMLHandle.h"

using namespace Com::Ostrel::OstrelClientFrame;

namespace {

// Checks how XML text becomes rows, keyed tables, lists and nested values, and how a version table
// is written back as XML. Most tests hand a text literal to a static reader and compare keys,
// attributes or counts; others parse first and pass on the document. The shared table has three
// info rows, one of them nested and one with an escaped character, beside a note element that must
// not count as a row. Bad input is expected to surface as XmlTableError, and the writer is checked
// by feeding its output to a reader.
const char* kTable = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <info id="1" name="kite" logicScene="KiteManager" />
  <note id="99" />
  <group>
    <info id="2" name="seasons" />
  </group>
  <info id="3" name="dino &amp; co" extra="x" />
</root>)";

// pugixml gives an empty string for an attribute that does not exist, so absent and empty look the
// same here.
std::string attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

TEST(XmlHandleTest, RowsAreTheInfoElementsBelowTheDocumentElementInDocumentOrder) {
    // pugixml nodes are handles into a parsed tree and do not own it. The rows are read after the
    // call has returned, so its result has to keep that tree alive.
    auto rows = XMLHandle::givexmldata(kTable);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(attr(rows[0], "name"), "kite");
    EXPECT_EQ(attr(rows[1], "name"), "seasons");  // nested rows count
    EXPECT_EQ(attr(rows[2], "name"), "dino & co");
    // Any document element name; the document element itself is not a row.
    EXPECT_EQ(XMLHandle::givexmldata(R"(<info><info id="1"/></info>)").size(), 1u);
    EXPECT_TRUE(XMLHandle::givexmldata("<root/>").empty());
}

TEST(XmlHandleTest, MalformedTextRaisesAClearError) {
    struct Case {
        const char* xml;
        const char* says;
    };
    // The second document element and the repeated attribute have messages of their own; the other
    // texts fail as not well-formed.
    const Case cases[] = {
        {"", "not well-formed"},
        {"<root><info id=\"1\"></root>", "not well-formed"},
        {"<root/><root/>", "second document element"},
        {"<root><info id=\"1\" id=\"2\"/></root>", "twice"},
        {"just text", "not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            // Parsing and reading share one try block, so a case passes whichever of the two steps
            // raises the error.
            auto doc = XMLHandle::parsexml(c.xml);
            (void)XMLHandle::givexmlforkeyhash(*doc, "id");
            // FAIL returns from the test, so the cases after one that raises nothing do not run.
            FAIL() << "no error";
        } catch (const XmlTableError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(XmlHandleTest, KeyedRowsByTextKeepDocumentOrderAndEveryAttribute) {
    auto rows = XMLHandle::givexmlfortableStringID(kTable, "name");
    std::vector<std::string> keys;
    for (const auto& [k, row] : rows) keys.push_back(k);
    // Sorted keys would start with "dino & co"; this order is that of the document.
    EXPECT_EQ(keys, (std::vector<std::string>{"kite", "seasons", "dino & co"}));
    EXPECT_EQ(rows.at("kite")["logicScene"].asText(), "KiteManager");
    // id, name and extra: the column used as the key stays in the row as well.
    EXPECT_EQ(rows.at("dino & co").size(), 3u);

    // A missing key column is the empty key.
    auto byMissing = XMLHandle::givexmlfortableStringID(R"(<r><info a="1"/></r>)", "resPath");
    ASSERT_TRUE(byMissing.contains(""));
    EXPECT_EQ(byMissing.at("")["a"].asText(), "1");

    // The keyed table of a parsed document has the same shape.
    auto doc = XMLHandle::parsexml(kTable);
    DynValue keyed = XMLHandle::givexmlforkeyhash(*doc, "id");
    ASSERT_TRUE(keyed.isMap());
    EXPECT_EQ(keyed["2"]["name"].asText(), "seasons");
    EXPECT_EQ(keyed.size(), 3u);
}

TEST(XmlHandleTest, EveryKeyedReaderRefusesASecondRowWithTheSameKey) {
    // Both rows share id and tableID, so one text makes the readers keyed by either column
    // collide.
    const std::string dup = R"(<r><info id="1" v="a" tableID="1"/><info id="1" v="b" tableID="1"/></r>)";
    // Neither row has an id, so both get the empty key, and that counts as a duplicate too.
    const std::string bothMissing = R"(<r><info v="a"/><info v="b"/></r>)";
    EXPECT_THROW(XMLHandle::givexmlfortableStringID(dup, "id"), XmlTableError);
    EXPECT_THROW(XMLHandle::givexmlfortableStringID(bothMissing, "id"), XmlTableError);
    EXPECT_THROW(XMLHandle::givexmlforkeyhash(*XMLHandle::parsexml(dup), "id"), XmlTableError);
    EXPECT_THROW(XMLHandle::givexmlfortableID(dup), XmlTableError);
    EXPECT_THROW(XMLHandle::givexmlforkeyvalue(dup, "id", "v"), XmlTableError);
    EXPECT_THROW(XMLHandle::givexmlforkeyvalue(dup, "id", std::vector<std::string>{"v"}), XmlTableError);
    // That the call throws is already checked above; this block only looks at the wording, which
    // names both key and column.
    try {
        XMLHandle::givexmlfortableStringID(dup, "id");
    } catch (const XmlTableError& e) {
        EXPECT_STREQ(e.what(), "duplicate key \"1\" in column \"id\"");
    }
}

TEST(XmlHandleTest, TableIdReaderKeysRowsByIntegerTableId) {
    // Blanks around the number are accepted, and so is a minus sign.
    auto byId = XMLHandle::givexmlfortableID(R"(<r><info tableID=" 12 " n="a"/><info tableID="-3" n="b"/></r>)");
    ASSERT_EQ(byId.elements.size(), 2u);
    EXPECT_EQ(attr(byId.elements.at(12), "n"), "a");
    EXPECT_EQ(attr(byId.elements.at(-3), "n"), "b");
    EXPECT_THROW(XMLHandle::givexmlfortableID(R"(<r><info tableID="x"/></r>)"), XmlTableError);
    EXPECT_THROW(XMLHandle::givexmlfortableID(R"(<r><info/></r>)"), XmlTableError);
    // 3000000000 is above 2147483647, the largest 32-bit signed integer, and must raise an error
    // rather than wrap round.
    EXPECT_THROW(XMLHandle::givexmlfortableID(R"(<r><info tableID="3000000000"/></r>)"), XmlTableError);
}

TEST(XmlHandleTest, KeyValueReadersPickTheNamedAttributes) {
    auto kv = XMLHandle::givexmlforkeyvalue(kTable, "id", "name");
    EXPECT_EQ(kv.at("1"), "kite");
    EXPECT_EQ(kv.at("3"), "dino & co");
    auto lists = XMLHandle::givexmlforkeyvalue(kTable, "name", std::vector<std::string>{"extra", "id", "nothere"});
    // Values come in the order the columns were asked for, and an absent one leaves an empty
    // string in its place, so positions always match the request.
    EXPECT_EQ(lists.at("dino & co"), (std::vector<std::string>{"x", "3", ""}));
    EXPECT_EQ(lists.at("kite"), (std::vector<std::string>{"", "1", ""}));
}

TEST(XmlHandleTest, FlatHashTakesTheFirstChildTextAndTheLastElementOfAName) {
    DynValue h = XMLHandle::givexmlforhash("<cfg><host>a.example</host><port>80</port><host>b.example</host><empty/></cfg>");
    // A repeated name overwrites the earlier value here, where the keyed readers would raise an
    // error. That leaves host, port and empty as the 3 entries.
    EXPECT_EQ(h["host"].asText(), "b.example");
    EXPECT_EQ(h["port"].asText(), "80");
    EXPECT_EQ(h["empty"].asText(), "");
    EXPECT_EQ(h.size(), 3u);
}

TEST(XmlHandleTest, UIPropsNestTitlesUnderProps) {
    auto doc = XMLHandle::parsexml(R"(<r>
      <weapon id="w1" power="3"><title k="t1" text="A"/><title k="t2" text="B"/></weapon>
      <box><weapon id="w2"/></box>
    </r>)");
    // "id" is the column that keys the weapons, "k" the one that keys the titles inside each. The
    // weapon within box is found as well, so depth does not matter.
    DynValue p = XMLHandle::givexmlforUIprop(*doc, "id", "k");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p["w1"]["power"].asText(), "3");
    EXPECT_EQ(p["w1"]["props"]["t2"]["text"].asText(), "B");
    // A weapon without titles still has its props entry, only empty.
    EXPECT_EQ(p["w2"]["props"].size(), 0u);
    auto dupTitle = XMLHandle::parsexml(R"(<r><weapon id="w"><title k="t"/><title k="t"/></weapon></r>)");
    EXPECT_THROW(XMLHandle::givexmlforUIprop(*dupTitle, "id", "k"), XmlTableError);
}

TEST(XmlHandleTest, VersionFileWriterPutsTheKeyFirstAndReadsBack) {
    XMLHandle::RowDictionary files;
    DynValue::Map a;
    a.insert("md5", DynValue("0a1b"));
    a.insert("size", DynValue(12));
    files.insert("xml/menu.xml", DynValue(std::move(a)));
    DynValue::Map b;
    // These characters have to be escaped in an attribute, or the text would not parse again.
    b.insert("md5", DynValue("<&\">"));
    // This row has a resPath of its own, which wins over the dictionary key "respack/a b.vpak3d"
    // when the file is written.
    b.insert("resPath", DynValue("the row value, in the key's place"));
    // An XML parser turns a raw line break in an attribute into a space, so it survives only if
    // written as a character reference.
    b.insert("note", DynValue("two\nlines"));
    files.insert("respack/a b.vpak3d", DynValue(std::move(b)));

    const std::string text = XMLHandle::giveVersionctrlxmlForDictionary(files, "resPath");
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n")) << text;
    EXPECT_NE(text.find("\n<root>\n  <info resPath=\"xml/menu.xml\" md5=\"0a1b\" size=\"12\" />\n"), std::string::npos)
        << text;

    auto back = XMLHandle::givexmlfortableStringID(text, "resPath");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.begin()->first, "xml/menu.xml");
    DynValue& second = back.at("the row value, in the key's place");
    EXPECT_EQ(second["md5"].asText(), "<&\">");
    EXPECT_EQ(second["note"].asText(), "two\nlines");
    // md5 was inserted before resPath in this row, so the writer moved the key column to the
    // front.
    EXPECT_EQ(second.asMap().begin()->first, "resPath");

    EXPECT_EQ(XMLHandle::giveVersionctrlxmlForDictionary({}, "resPath"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root />\n");
}

TEST(XmlHandleTest, VersionFileWriterRefusesWhatWouldNotReadBack) {
    // Builds a dictionary of one row with one column, so each call below has a single thing to
    // refuse.
    auto withColumn = [](const std::string& column, const std::string& value) {
        XMLHandle::RowDictionary files;
        DynValue::Map row;
        row.insert(column, DynValue(value));
        files.insert("a", DynValue(std::move(row)));
        return files;
    };
    EXPECT_THROW(XMLHandle::giveVersionctrlxmlForDictionary(withColumn("bad name", "1"), "resPath"), XmlTableError);
    EXPECT_THROW(XMLHandle::giveVersionctrlxmlForDictionary(withColumn("", "1"), "resPath"), XmlTableError);
    // The length 3 keeps the zero byte and the b; without it the string would end after the a. XML
    // has no way to hold a zero byte.
    EXPECT_THROW(XMLHandle::giveVersionctrlxmlForDictionary(withColumn("md5", std::string("a\0b", 3)), "resPath"),
                 XmlTableError);
    // The row is fine here; the key column is refused, because an XML name cannot begin with a
    // digit.
    EXPECT_THROW(XMLHandle::giveVersionctrlxmlForDictionary(withColumn("md5", "1"), "1key"), XmlTableError);
}

}  // namespace
