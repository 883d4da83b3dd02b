// Record builders over loaded tables: cell conversions seen through the builders, the key
// rules of both builders, duplicates, prefix merges, the optional dictionaries, the JSON
// record, lookups on built tables and the text conversions.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/AppResources.h"
#include "clientframe/table/JsonHandle.h"
#include "clientframe/table/TableResourcesHandler.h"
#include "clientframe/table/XMLHandle.h"
#include "engine/core/TypeRegistry.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::OstrelClientFrame;
using engine::LogLevel;

namespace {

// Builds typed records from small XML and JSON documents and checks the records, the dictionaries
// and the log. A test stores a parsed document under a table name; a builder finds it there,
// indexes its rows by a column and assigns cells to the registered members listed in fieldarr. The
// indexed table stays in the static tablehash, which the lookup methods read, so the fixture
// clears it around each test. Errors come in two kinds: a member cell that does not convert is
// logged and skipped, while a bad integer key or dictionary column throws.
class TableTestResources : public AppResources {
public:
    // Nothing is loaded here, so the tables present are exactly those a test puts in.
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return t; }
    std::string getUIPrefabPath(const std::string& t) override { return t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

// A record with every optional part of the convention.
struct ItemRecord {
    // These names select the columns copied into members. The members id and keyText are
    // registered but not listed, so they change only when a builder is told to store the key in
    // them.
    inline static std::vector<std::string> fieldarr{"name", "count", "ratio", "flag", "small", "big", "groupids", "pos"};
    // Columns listed here go into intParamDic under their own name: order="-4" becomes the entry
    // "order" with -4. The text and bool lists feed their dictionaries the same way.
    inline static std::vector<std::string> intfieldarr{"order"};
    inline static std::vector<std::string> stringfieldarr{"note"};
    inline static std::vector<std::string> boolfieldarr{"shown"};
    // The part before the underscore picks the dictionary and the number after it is the key, so
    // cost_2="5" becomes costDic[2] = 5.
    inline static std::vector<std::string> intdicfieldarr{"cost_1", "cost_2"};
    inline static int beginInits = 0;
    // Runs once for each table built, not once per row; a prefix merge over two tables counts two.
    static void BeginInit() { ++beginInits; }

    // Defaults such as 7 for count, 1 for small and 9, 9, 9 for position differ from zero, so a
    // skipped cell can be told from one converted to zero.
    std::int32_t id = -1;
    std::string keyText = "none";
    std::string name = "unset";
    std::int32_t count = 7;
    float ratio = 0.5f;
    bool flag = false;
    std::int16_t small = 1;
    std::int64_t big = 2;
    std::vector<std::int32_t> groups;
    glm::vec3 position{9, 9, 9};
    engine::OrderedMap<std::string, std::int32_t> intParamDic;
    engine::OrderedMap<std::string, std::string> stringParamDic;
    engine::OrderedMap<std::string, bool> boolParamDic;
    engine::OrderedMap<std::int32_t, std::int32_t> costDic;
    int initDataCalls = 0;
    std::string nameAtInit;

    // Hands out the address of the member itself, so the builder writes straight into this record.
    // Names without a dictionary give null.
    engine::OrderedMap<std::int32_t, std::int32_t>* intdicfield(std::string_view n) {
        return n == "costDic" ? &costDic : nullptr;
    }
    void initData() {
        ++initDataCalls;
        // Keeps the name as it was at this moment, which lets a test prove that the cells were
        // assigned before this call.
        nameAtInit = name;
    }
    std::string groupidsText() const { return JsonHandle::listToArrayString(groups); }
    // The parse finishes before the assignment, so a cell that throws leaves the old list in
    // place. The setter below works the same way for the vector.
    void groupids(std::string cell) { groups = TableResourcesHandler::StringToIntList(cell); }
    void pos(std::string cell) { position = TableResourcesHandler::StringToVector3(cell); }
    std::string posText() const { return ""; }
};

// Text keys; its dictionaries and initData must stay untouched by the text-key builder.
struct NamedRecord {
    inline static std::vector<std::string> fieldarr{"name", "title"};
    inline static std::vector<std::string> intfieldarr{"order"};
    std::string name;
    std::string title = "untitled";
    engine::OrderedMap<std::string, std::int32_t> intParamDic;
    int initDataCalls = 0;
    void initData() { ++initDataCalls; }
};

// No fieldarr: not filled at all.
struct BareRecord {
    inline static int beginInits = 0;
    // Still called for a class without fieldarr, although no record is made.
    static void BeginInit() { ++beginInits; }
    std::string name = "bare";
};

struct UnregisteredRecord {
    // Has fieldarr but is left out of registerRecords, which leads to the logged error instead of
    // the quiet empty result of BareRecord.
    inline static std::vector<std::string> fieldarr{"name"};
    std::string name;
};

// The strings given here are what fieldarr entries and key member names are matched against, and
// the record name appears in conversion messages. This runs before every fixture test on one
// shared registry, so registering a record again has to be harmless.
void registerRecords() {
    auto& r = engine::TypeRegistry::instance();
    r.record<ItemRecord>("TableTestItemRecord")
        .field("id", &ItemRecord::id)
        .field("keyText", &ItemRecord::keyText)
        .field("name", &ItemRecord::name)
        .field("count", &ItemRecord::count)
        .field("ratio", &ItemRecord::ratio)
        .field("flag", &ItemRecord::flag)
        .field("small", &ItemRecord::small)
        .field("big", &ItemRecord::big)
        .property("groupids", &ItemRecord::groupidsText, &ItemRecord::groupids)
        .property("pos", &ItemRecord::posText, &ItemRecord::pos);
    r.record<NamedRecord>("TableTestNamedRecord").field("name", &NamedRecord::name).field("title", &NamedRecord::title);
    r.record<BareRecord>("TableTestBareRecord").field("name", &BareRecord::name);
}

class TableBuilderTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerRecords();
        TableResourcesHandler::tablehash.clear();
        ItemRecord::beginInits = 0;
        BareRecord::beginInits = 0;
        // The builders are not handed this component; they find it through the engine. Once its
        // object is destroyed, tables count as not loaded.
        res = engine::SceneObject::create("Resources")->addComponent<TableTestResources>();
    }
    void TearDown() override {
        // tablehash is static and outlives the fixture, so a table left in it would answer lookups
        // in a later test.
        TableResourcesHandler::tablehash.clear();
        EngineTest::TearDown();
    }
    void loadXml(const std::string& name, const std::string& rows) {
        // Loading under a known name replaces the document but leaves tablehash alone. Lookups go
        // on reading the old rows until the table is built again.
        res->xmlhash.insert_or_assign(name, XMLHandle::parsexml("<root>" + rows + "</root>"));
    }

    TableTestResources* res = nullptr;
    TableResourcesHandler handler;
};

using Items = std::optional<IntRecordDictionary<ItemRecord>>;
using Named = std::optional<StringRecordDictionary<NamedRecord>>;

TEST_F(TableBuilderTest, IntegerKeyBuilderConvertsCellsToTheMembersTypes) {
    // The first row mixes forms that must convert: blanks around a number, an upper-case bool, a
    // value beyond 32 bits and a vector without its third number. The column "unlisted" is in no
    // list and is ignored.
    loadXml("items", R"(<info id="3" name="kite" count=" -12 " ratio="2.25" flag="TRUE" small="-300" big="9000000000"
                              groupids="1,2,30" pos="1.5,-2" unlisted="x" />
                        <info id="4" />)");
    Items items;
    // The first "id" names the column that keys the rows, the second the member that receives the
    // integer key. The optional stays absent until a build gives it a dictionary.
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    const ItemRecord& a = *items->at(3);
    EXPECT_EQ(a.id, 3);  // the key member is set though "id" is not in fieldarr
    EXPECT_EQ(a.name, "kite");
    EXPECT_EQ(a.count, -12);
    EXPECT_FLOAT_EQ(a.ratio, 2.25f);
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.small, -300);
    EXPECT_EQ(a.big, 9000000000);
    EXPECT_EQ(a.groups, (std::vector<std::int32_t>{1, 2, 30}));  // a property setter parses its cell
    EXPECT_EQ(a.position, glm::vec3(1.5f, -2.0f, 0.0f));
    // Missing columns keep the constructor's defaults.
    const ItemRecord& b = *items->at(4);
    EXPECT_EQ(b.name, "unset");
    EXPECT_EQ(b.count, 7);
    EXPECT_EQ(b.position, glm::vec3(9, 9, 9));
    EXPECT_EQ(ItemRecord::beginInits, 1);
    EXPECT_EQ(a.initDataCalls, 1);
    EXPECT_EQ(a.nameAtInit, "kite");  // initData runs after the row is assigned
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

TEST_F(TableBuilderTest, CellsThatDoNotConvertAreLoggedAndKeepTheDefault) {
    struct Case {
        const char* column;
        const char* cell;
        const char* logged;
    };
    // 3000000000 exceeds the 32-bit maximum 2147483647 and 40000 exceeds the 16-bit maximum 32767;
    // both must be reported, not wrapped. The last two columns are text properties whose setters
    // throw while parsing, so their messages name String as the type.
    const Case cases[] = {
        {"count", "12a", "变量赋值类型错误:Int32对象TableTestItemRecord变量count值12a"},
        {"count", "3000000000", "变量赋值类型错误:Int32"},
        {"small", "40000", "变量赋值类型错误:Int16"},
        {"ratio", "1,5", "变量赋值类型错误:Single"},
        {"flag", "yes", "变量赋值类型错误:Boolean"},
        {"groupids", "1,,2", "变量赋值类型错误:String"},  // an empty piece fails the integer list
        {"pos", "1,x", "变量赋值类型错误:String"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // Emptied per case, so the message found below must come from this cell and not from an
        // earlier round.
        log_.clear();
        loadXml("items", std::string("<info id=\"1\" name=\"kept\" ") + c.column + "=\"" + c.cell + "\"/>");
        Items items;
        TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
        ASSERT_TRUE(items && items->contains(1));  // the row stays
        const ItemRecord& r = *items->at(1);
        // The good cell in the same row is still assigned, so one bad cell costs one member and
        // not the whole record.
        EXPECT_EQ(r.name, "kept");
        EXPECT_EQ(r.count, 7);
        EXPECT_EQ(r.small, 1);
        EXPECT_FLOAT_EQ(r.ratio, 0.5f);
        EXPECT_FALSE(r.flag);
        EXPECT_TRUE(r.groups.empty());
        EXPECT_EQ(r.position, glm::vec3(9, 9, 9));
        EXPECT_TRUE(log_.contains(LogLevel::Error, c.logged));
    }
}

TEST_F(TableBuilderTest, IntegerKeysThatMeetAreReplacedWithTheDuplicateMessage) {
    // The key texts "07" and "7" differ, so the indexed table accepts both rows. They meet as the
    // integer 7 when the records are added, and the later row wins with a log line.
    loadXml("items", R"(<info id="07" name="first"/><info id="7" name="second"/><info id=" 8" name="eight"/>)");
    Items items;
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "keyText", items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(items->at(7)->name, "second");
    EXPECT_EQ(items->at(7)->keyText, "7");  // the key assigned by value: a text member takes its text
    EXPECT_EQ(items->at(8)->name, "eight");
    EXPECT_EQ(log_.count("items检测到重复的Key7，覆盖对象"), 1u);

    // A rebuild adds to the dictionary: keys present are replaced, the rest stays.
    loadXml("items", R"(<info id="8" name="eight again"/><info id="9" name="nine"/>)");
    // Held to show that the very same record survives the rebuild, not an equal one built anew.
    auto before7 = items->at(7);
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    // Key 7 is untouched, 8 is replaced and 9 is new, which makes three.
    EXPECT_EQ(items->size(), 3u);
    EXPECT_EQ(items->at(7), before7);
    EXPECT_EQ(items->at(8)->name, "eight again");
    EXPECT_TRUE(log_.contains(LogLevel::Info, "items检测到重复的Key8，覆盖对象"));
}

TEST_F(TableBuilderTest, StructuralErrorsReachTheCallerAndLeaveTheDictionaryAsItWas) {
    loadXml("items", R"(<info id="1" name="good"/>)");
    Items items;
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    // A keyed table that fails to build does not replace the last one built.
    const auto firstKeyed = TableResourcesHandler::tablehash.at("items");
    loadXml("items", R"(<info id="1"/><info id="1"/>)");
    // The texts are identical here, so indexing the rows fails before anything is stored in
    // tablehash.
    EXPECT_THROW(TableResourcesHandler::givehashfortablename("items", "id"), XmlTableError);
    EXPECT_EQ(TableResourcesHandler::tablehash.at("items"), firstKeyed);

    struct Case {
        const char* rows;
        const char* says;
    };
    // In the first two cases a good row comes before the bad one, so a partly filled table would
    // show up as an extra key 2. Rows without the key column share one blank key, which makes the
    // second a duplicate.
    const Case cases[] = {
        {R"(<info id="2" name="new"/><info id="x1" name="bad"/>)", "the key \"x1\" is not a 32-bit integer"},
        {R"(<info id="2" name="new"/><info id="9999999999"/>)", "is not a 32-bit integer"},
        {R"(<info id="2"/><info id="2"/>)", "duplicate key \"2\" in column \"id\""},
        {R"(<info name="a"/><info name="b"/>)", "duplicate key \"\" in column \"id\""},
        {R"(<info id="2" order="x"/>)", "intParamDic: column \"order\""},
        {R"(<info id="2" cost_1="1" cost_2="q"/>)", "costDic: column \"cost_2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        loadXml("items", c.rows);
        try {
            TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
            // FAIL leaves the test function at once and throws nothing, so the handler below
            // cannot swallow it.
            FAIL() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // Checked with ASSERT because the next line needs key 1 to be there.
        ASSERT_EQ(items->size(), 1u);  // no partial table taken
        EXPECT_EQ(items->at(1)->name, "good");
    }
}

TEST_F(TableBuilderTest, ATableThatIsNotLoadedIsLoggedAndLeavesTheDictionaryAbsent) {
    Items items;
    Named named;
    TableResourcesHandler::createtablehashforxml<ItemRecord>("missing", "id", "id", items);
    TableResourcesHandler::createtablehashforxml<NamedRecord>("missing", "name", "name", named);
    EXPECT_FALSE(items.has_value());
    EXPECT_FALSE(named.has_value());
    // Both forms log the missing table, once each.
    EXPECT_EQ(log_.count("数据表未加载：missing"), 2u);
    // Asking for the indexed table gives null instead of throwing, so callers have to test the
    // result.
    EXPECT_EQ(TableResourcesHandler::givehashfortablename("missing", "id"), nullptr);
    // Without a resource manager nothing is loaded either.
    loadXml("items", R"(<info id="1"/>)");
    // The loaded documents live in this component. With it gone, even a table stored a moment ago
    // is reported as not loaded.
    engine::destroy(&res->sceneObject());
    log_.clear();
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    EXPECT_FALSE(items.has_value());
    EXPECT_EQ(log_.count("数据表未加载：items"), 1u);
    // "it" is a prefix of "items", so this would build a record if a resource manager were
    // present.
    TableResourcesHandler::createtablehashforxmlfromprefix<ItemRecord>("it", "id", "id", items);
    EXPECT_FALSE(items.has_value());
}

TEST_F(TableBuilderTest, ParameterAndPerKeyDictionariesTakeTheirListedColumns) {
    loadXml("items", R"(<info id="1" order="-4" note="a,b" shown="False" cost_1="10" cost_2="20" other="x"/>
                        <info id="2" cost_2="5"/>)");
    Items items;
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    const ItemRecord& a = *items->at(1);
    EXPECT_EQ(a.intParamDic.at("order"), -4);
    EXPECT_EQ(a.stringParamDic.at("note"), "a,b");
    // The entry exists and holds false; a row without the column gets no entry at all.
    EXPECT_FALSE(a.boolParamDic.at("shown"));
    EXPECT_EQ(a.costDic.size(), 2u);
    EXPECT_EQ(a.costDic.at(1), 10);
    EXPECT_EQ(a.costDic.at(2), 20);
    const ItemRecord& b = *items->at(2);
    // The second row has no order and no cost_1. Missing columns leave gaps in the dictionaries
    // and are not filled with zero.
    EXPECT_TRUE(b.intParamDic.empty());
    EXPECT_EQ(b.costDic.size(), 1u);
    EXPECT_EQ(b.costDic.at(2), 5);
}

TEST_F(TableBuilderTest, TextKeyBuilderKeysByTheKeyColumnAndDropsRowsWithoutOne) {
    loadXml("named", R"(<info name="a" title="A" order="1"/><info title="no key"/><info name="" title="empty"/>
                        <info name="b"/><info name="a" title="A2"/>)");
    Named named;
    // Here the two names play different parts: "title" indexes the XML rows and must be unique,
    // "name" supplies the dictionary keys. Indexing by name would throw, since "a" occurs twice.
    TableResourcesHandler::createtablehashforxml<NamedRecord>("named", "title", "name", named);
    ASSERT_EQ(named->size(), 2u);
    EXPECT_EQ(named->at("a")->title, "A2");
    EXPECT_EQ(named->at("b")->title, "untitled");
    EXPECT_EQ(log_.count("named检测到重复的Keya，覆盖对象"), 1u);
    // No dictionaries and no initData in this form.
    EXPECT_TRUE(named->at("a")->intParamDic.empty());
    EXPECT_EQ(named->at("a")->initDataCalls, 0);

    // A key column that fieldarr does not list drops every row.
    Named byTitleKeyless;
    loadXml("named2", R"(<info name="a" id="1"/><info name="b" id="2"/>)");
    TableResourcesHandler::createtablehashforxml<NamedRecord>("named2", "name", "id", byTitleKeyless);
    // A table that was found but gave no records leaves an empty dictionary, unlike a table that
    // is not loaded, which leaves the optional absent.
    ASSERT_TRUE(byTitleKeyless.has_value());
    EXPECT_TRUE(byTitleKeyless->empty());
    EXPECT_FALSE(log_.contains(LogLevel::Error, ""));
}

TEST_F(TableBuilderTest, PrefixBuildersMergeMatchingTablesInLoadOrder) {
    // Table b is loaded before a, so the results below show load order and not alphabetical order.
    // The prefix match is case-sensitive, which keeps Displayinfo_c out.
    loadXml("displayinfo_b", R"(<info id="1" name="b1"/><info id="2" name="b2"/>)");
    loadXml("menu", R"(<info id="1" name="menu"/>)");
    loadXml("displayinfo_a", R"(<info id="2" name="a2"/><info id="3" name="a3"/>)");
    loadXml("Displayinfo_c", R"(<info id="4" name="case"/>)");
    Items items;
    TableResourcesHandler::createtablehashforxmlfromprefix<ItemRecord>("displayinfo_", "id", "id", items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ(items->at(1)->name, "b1");
    EXPECT_EQ(items->at(2)->name, "a2");  // the later table wins
    EXPECT_EQ(items->at(3)->name, "a3");
    EXPECT_EQ(log_.count("displayinfo_a检测到重复的Key2，覆盖对象"), 1u);
    // Two tables matched, and each ran the class hook once.
    EXPECT_EQ(ItemRecord::beginInits, 2);

    Named named;
    TableResourcesHandler::createtablehashforxmlfromprefix<NamedRecord>("displayinfo_", "id", "name", named);
    // The two tables share id 2, but their four names differ, so keying by name keeps all four
    // rows. The ids only need to be unique within one table.
    EXPECT_EQ(named->size(), 4u);
    EXPECT_EQ(named->begin()->first, "b1");

    // No match: nothing happens, nothing is logged.
    log_.clear();
    Items none;
    TableResourcesHandler::createtablehashforxmlfromprefix<ItemRecord>("nothing_", "id", "id", none);
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(log_.texts().empty());

    // One bad table: the merge as a whole is not taken.
    loadXml("displayinfo_z", R"(<info id="oops"/>)");
    // The bad table was loaded last, so the two good ones are merged again before it throws. They
    // bring the same ids 1, 2 and 3, which keeps the size at three.
    EXPECT_THROW(
        TableResourcesHandler::createtablehashforxmlfromprefix<ItemRecord>("displayinfo_", "id", "id", items),
        TableBuildError);
    EXPECT_EQ(items->size(), 3u);
    EXPECT_EQ(items->at(2)->name, "a2");
}

TEST_F(TableBuilderTest, APrefixTableThatRaisesAddsNoneOfItsRowsAndTheEarlierOnesKeepTheirs) {
    loadXml("displayinfo_a", R"(<info id="1" name="a1"/><info id="2" name="a2"/>)");
    loadXml("displayinfo_b", R"(<info id="3" name="b3"/><info id="x" name="bad"/><info id="4" name="b4"/>)");
    loadXml("displayinfo_c", R"(<info id="5" name="c5"/>)");
    struct Case {
        const char* table;
        std::function<void()> breakIt;
        const char* says;
    };
    // The first case uses the table as loaded above, with a good row before the bad key. The
    // others replace that table; it keeps its place in the load order, so displayinfo_c still
    // comes after it.
    const Case cases[] = {
        {"displayinfo_b", [] {}, "table displayinfo_b: the key \"x\" is not a 32-bit integer"},
        {"displayinfo_b", [this] { loadXml("displayinfo_b", R"(<info id="3" name="b3"/><info id="3"/>)"); },
         "table displayinfo_b: duplicate key \"3\" in column \"id\""},
        {"displayinfo_b", [this] { loadXml("displayinfo_b", R"(<info id="3" order="many"/>)"); },
         "table displayinfo_b: intParamDic: column \"order\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        c.breakIt();
        // Starts absent in every round, so the two records found later must come from the first
        // table of this merge.
        Items items;
        try {
            TableResourcesHandler::createtablehashforxmlfromprefix<ItemRecord>("displayinfo_", "id", "id", items);
            FAIL() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The optional is filled although the call threw: each table is added once it is complete,
        // not at the end of the whole merge.
        ASSERT_TRUE(items.has_value());
        EXPECT_EQ(items->size(), 2u) << "the first table's records are kept, the broken one adds none";
        EXPECT_EQ(items->at(1)->name, "a1");
        EXPECT_EQ(items->at(2)->name, "a2");
        EXPECT_FALSE(items->contains(5)) << "the tables after it are not built";
    }
    // The text-key form the same way.
    loadXml("displayinfo_b", R"(<info id="3" name="b3"/><info id="3" name="b3 again"/>)");
    Named named;
    // The names in the broken table differ, so it is the repeated id that fails, while the rows
    // are indexed and before a text key is looked at.
    EXPECT_THROW(TableResourcesHandler::createtablehashforxmlfromprefix<NamedRecord>("displayinfo_", "id", "name", named),
                 XmlTableError);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->size(), 2u);
    EXPECT_TRUE(named->contains("a1") && named->contains("a2"));
}

TEST_F(TableBuilderTest, TheKeyedTableLeftForLookupsReadsLikeTheDocument) {
    loadXml("items", R"(<info id="2" name="two" extra="x"/><info id="1" name="one"/>)");
    Items items;
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    ASSERT_TRUE(TableResourcesHandler::tablehash.contains("items"));
    const auto keyed = TableResourcesHandler::tablehash.at("items");
    // Compared by content with a table indexed directly from the document, so the builder must not
    // drop or change any cell.
    EXPECT_EQ(*keyed, XMLHandle::givexmlforkeyhash(**res->xmlhash.get("items"), "id"));
    EXPECT_EQ(keyed->asMap().begin()->first, "2") << "in document order";
    EXPECT_EQ(TableResourcesHandler::tablehash.at("items"), keyed) << "made once";
    // "extra" belongs to no member of the record. The indexed table keeps every column, so lookups
    // reach data that the records leave out.
    EXPECT_EQ(handler.givePropFromTable("items", 2, "extra"), "x");
    // A rebuild from another document replaces it.
    loadXml("items", R"(<info id="1" name="uno"/>)");
    // The two results are updated differently: the record dictionary is added to and keeps its
    // record 2, while the indexed table is replaced and loses row 2.
    TableResourcesHandler::createtablehashforxml<ItemRecord>("items", "id", "id", items);
    EXPECT_EQ(handler.givePropFromTable("items", 1, "name"), "uno");
    EXPECT_EQ(handler.givePropFromTable("items", 2, "name"), std::nullopt);
    std::size_t entries = 0;
    // Counts names that hold a table. One entry after two builds shows that the rebuild reused the
    // name.
    for (const auto& [name, table] : TableResourcesHandler::tablehash) entries += table ? 1 : 0;
    EXPECT_EQ(entries, 1u);
}

TEST_F(TableBuilderTest, RecordsWithoutFieldarrOrFieldTableAreNotFilled) {
    loadXml("bare", R"(<info id="1" name="x"/>)");
    std::optional<IntRecordDictionary<BareRecord>> bare;
    // Without fieldarr the rows are not read into records: the dictionary exists but is empty, and
    // nothing is logged.
    TableResourcesHandler::createtablehashforxml<BareRecord>("bare", "id", "id", bare);
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->empty());
    EXPECT_EQ(BareRecord::beginInits, 1);
    EXPECT_TRUE(log_.texts().empty());

    std::optional<StringRecordDictionary<UnregisteredRecord>> unregistered;
    // Lacking a registration does not throw either; the caller gets an empty dictionary and the
    // log gets an error.
    TableResourcesHandler::createtablehashforxml<UnregisteredRecord>("bare", "name", "name", unregistered);
    EXPECT_TRUE(unregistered->empty());
    EXPECT_TRUE(log_.contains(LogLevel::Error, "Table bare: the record class has no field table"));
}

TEST_F(TableBuilderTest, JsonRecordTakesTopLevelMembers) {
    // ClearExtraJson removes blanks inside strings too, which is why the name comes out as
    // "jsonkite". The nested count of 99 must not reach the member, since only top-level members
    // are read.
    res->jsonhash.insert_or_assign("item", JsonHandle::parsejson(JsonHandle::ClearExtraJson(
                                               R"({"name": "json kite", "count": "5", "groupids": "4,5",
                                                   "pos": "1,2,3", "nested": {"count": 99}})")));
    // This name is present but holds no document, which is handled differently from a name that
    // was not loaded at all.
    res->jsonhash.insert_or_assign("nothing", JsonHandle::parsejson("not json"));
    std::shared_ptr<ItemRecord> item;
    TableResourcesHandler::createtablehashforjson("item", item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, "jsonkite");
    // The JSON value is the text "5"; it goes through the same conversion as a table cell.
    EXPECT_EQ(item->count, 5);
    EXPECT_EQ(item->groups, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(item->position, glm::vec3(1, 2, 3));
    EXPECT_EQ(item->initDataCalls, 1);
    EXPECT_EQ(ItemRecord::beginInits, 1);

    // A second pointer to the record, so that a replacement would be noticed even if its contents
    // were equal.
    auto kept = item;
    TableResourcesHandler::createtablehashforjson("nothing", item);  // loaded as nothing: quietly left alone
    EXPECT_EQ(item, kept);
    // A name that was not loaded throws, while unparsable text was passed over quietly. In both
    // cases the caller keeps the earlier record.
    EXPECT_THROW(TableResourcesHandler::createtablehashforjson("never", item), TableBuildError);
    EXPECT_EQ(item, kept);
}

TEST_F(TableBuilderTest, LookupsReadTheLastBuiltKeyedTable) {
    loadXml("displaymode", R"(<info id="5" speed="2.5" ids="1,2" empty="" on="true" name="five" bad="1,,2"/>)");
    // Lookups read tablehash, so the table has to be indexed first. Building records is not needed
    // for that.
    ASSERT_NE(TableResourcesHandler::givehashfortablename("displaymode", "id"), nullptr);

    EXPECT_EQ(handler.givePropFromTable("displaymode", 5, "name"), "five");
    EXPECT_EQ(handler.givePropFromTable("displaymode", 6, "name"), std::nullopt);
    EXPECT_EQ(handler.givePropFromTable("displaymode", 5, "nothere"), std::nullopt);
    // An unindexed table, a missing row and a missing column all give the same nullopt, so a
    // caller cannot tell them apart.
    EXPECT_EQ(handler.givePropFromTable("unbuilt", 5, "name"), std::nullopt);

    EXPECT_FLOAT_EQ(handler.giveValueFromTable<float>("displaymode", 5, "speed"), 2.5f);
    EXPECT_TRUE(handler.giveValueFromTable<bool>("displaymode", 5, "on"));
    EXPECT_EQ(handler.giveValueFromTable<std::string>("displaymode", 5, "name"), "five");
    // A failed conversion and a missing row both come back as zero without an error, so this call
    // cannot be told from a stored 0.
    EXPECT_EQ(handler.giveValueFromTable<std::int32_t>("displaymode", 5, "name"), 0);  // does not convert
    EXPECT_EQ(handler.giveValueFromTable<std::int32_t>("displaymode", 9, "speed"), 0);
    // Reads the table named "displaymode" without being given its name; the list form below does
    // the same.
    EXPECT_DOUBLE_EQ(handler.givePropFromDisplayMode<double>(5, "speed"), 2.5);

    EXPECT_EQ(handler.giveListFromTable("displaymode", 5, "ids"), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(handler.giveListFromTable("displaymode", 5, "empty").empty());
    EXPECT_TRUE(handler.giveListFromTable("displaymode", 77, "ids").empty());
    EXPECT_EQ(handler.giveDisplayModeForList(5, "ids"), (std::vector<std::int32_t>{1, 2}));
    // Lists are stricter than single values: a piece that does not convert throws instead of
    // giving an empty list.
    EXPECT_THROW(handler.giveListFromTable("displaymode", 5, "bad"), engine::FieldError);

    ItemRecord target;
    // Columns the row does not have are skipped, so count keeps its 7 and "nothere" raises
    // nothing.
    handler.setPropToObject("displaymode", 5, {"name", "count", "nothere"}, target);
    EXPECT_EQ(target.name, "five");
    EXPECT_EQ(target.count, 7);
    // Unlike the single lookups, filling an object throws when the row or the table is missing.
    EXPECT_THROW(handler.setPropToObject("displaymode", 6, {"name"}, target), TableBuildError);
    EXPECT_THROW(handler.setPropToObject("skillmode", 5, {"name"}, target), TableBuildError);
}

TEST(TableConversionTest, ListsSplitAtEverySeparator) {
    using H = TableResourcesHandler;
    // Empty text means no pieces at all, not one empty piece. For numbers that matters, because an
    // empty piece throws.
    EXPECT_TRUE(H::StringToIntList("").empty());
    EXPECT_EQ(H::StringToIntList("3,-1, 4"), (std::vector<std::int32_t>{3, -1, 4}));
    EXPECT_EQ(H::StringToIntList("3|4", '|'), (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(H::StringToLongList("9000000000"), (std::vector<std::int64_t>{9000000000}));
    EXPECT_EQ(H::StringToFloatList("1.5,.25"), (std::vector<float>{1.5f, 0.25f}));
    // The text list keeps empty pieces, including the one after the last comma, and does not trim
    // blanks.
    EXPECT_EQ(H::StringToStringList("a,,b, c,"), (std::vector<std::string>{"a", "", "b", " c", ""}));
    EXPECT_TRUE(H::StringToStringList("").empty());
    // The pieces fail for different reasons: empty in the middle, empty at the end, not a number,
    // too large for 32 bits, and not whole.
    for (const char* bad : {"1,,2", "1,", "x", "3000000000", "1.5"}) {
        EXPECT_THROW(H::StringToIntList(bad), engine::FieldError) << bad;
    }
    EXPECT_THROW(H::StringToFloatList("1,5a"), engine::FieldError);
    // The caller's function converts each piece by itself, so "1;2" becomes 2 and 4.
    auto doubled = H::StringToList<int>("1;2", ';', [](std::string_view s) { return 2 * std::stoi(std::string(s)); });
    EXPECT_EQ(doubled, (std::vector<int>{2, 4}));
}

TEST(TableConversionTest, VectorsTakeTwoOrThreeNumbers) {
    using H = TableResourcesHandler;
    struct Case {
        const char* text;
        glm::vec3 v3;
    };
    // Two numbers leave z at zero. One or four numbers give the zero vector without an error, so a
    // wrong count looks the same as empty text.
    const Case cases[] = {
        {"", {0, 0, 0}}, {"1,2", {1, 2, 0}}, {"1,2,3", {1, 2, 3}}, {"1,2,3,4", {0, 0, 0}}, {"5", {0, 0, 0}},
        {"-0.5, 2 ,1e1", {-0.5f, 2, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(H::StringToVector3(c.text), c.v3) << c.text;
    // The count of pieces is right here, so the bad one is converted and throws.
    EXPECT_THROW(H::StringToVector3("1,x"), engine::FieldError);

    // Without the fixture there is no log_ to read, so the test captures the log itself from here
    // on.
    engine::LogCapture log;
    EXPECT_EQ(H::StringToVector2("1.5,2"), glm::vec2(1.5f, 2));
    EXPECT_EQ(H::StringToVector2(""), glm::vec2(0));
    EXPECT_TRUE(log.texts().empty());
    // A wrong count gives zero as in the three-number form, but here it is logged as well; empty
    // text stays quiet.
    EXPECT_EQ(H::StringToVector2("7"), glm::vec2(0));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"StringToVector2传入的字符串格式错误7"}));
    EXPECT_TRUE(log.contains(LogLevel::Error, "StringToVector2"));
    EXPECT_THROW(H::StringToVector2("1,y"), engine::FieldError);
}

}  // namespace
