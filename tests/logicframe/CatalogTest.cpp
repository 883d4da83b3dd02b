// The content catalog: tables into records and views, order by id, duplicates across the
// display-info tables, list cells, menu update states and structural errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateResourceManager.h"
#include "engine/core/SceneObject.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"
#include "logicframe/catalog/TableData.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;
using Com::Ostrel::OstrelClientFrame::UpdateResourceManager;
using Com::Ostrel::OstrelClientFrame::UpdateState;
using Com::Ostrel::OstrelClientFrame::XMLHandle;
using engine::LogLevel;

namespace {

// Feeds XML text straight into the manager's xmlhash, so these tests need neither table files nor
// pumped frames. From there build() makes records out of the tables and then views out of the
// records, and the tests read the resulting static lists and dictionaries. load() has to come
// before build(), because a table counts only if it is in the hash when the build runs. The
// statics outlive a test, so they are reset both before and after it.
class CatalogTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
        GeneralMainFrame::ResetForRun();
        UpdateResourceManager::checkedStates.reset();
        res = engine::SceneObject::create("Resources")->addComponent<GameResources>();
    }
    void TearDown() override {
        GeneralMainFrame::ResetForRun();
        UpdateResourceManager::checkedStates.reset();
        EngineTest::TearDown();
    }
    // Loading a name again replaces the earlier table, but records and views change only at the
    // next build.
    void load(const std::string& name, const std::string& rows) {
        res->xmlhash.insert_or_assign(name, XMLHandle::parsexml("<root>" + rows + "</root>"));
    }
    // The order is fixed: the views are made from the records, so the tables must be turned into
    // records first.
    void build() {
        TableData::Instance().initTableData();
        AppData::InitData();
    }
    // Keeps the order of the view, so comparing the result also checks the sorting.
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<DisplayInfo>>& v) {
        std::vector<std::int32_t> out;
        for (const auto& d : v) out.push_back(d->id);
        return out;
    }

    GameResources* res = nullptr;
};

TEST_F(CatalogTest, ViewsListMenusAndDisplayInfosByAscendingId) {
    load("artresmanager", R"(<info name="star" abname="icons"/>)");
    // The rows are out of order on purpose (3, 1, 2), so a view that merely kept the file order
    // would fail the checks below.
    load("menu", R"(<info id="3" name="Three" icon="i3" groupids="1,2" web="w"/><info id="1" name="One"/><info id="2" name="Two" groupids=""/>)");
    load("contentgroup", R"(<info id="1" name="Dino" logicScene="DinoManager"/><info id="2" name="Kite" logicScene=""/>)");
    load("displayinfo_a", R"(<info id="9" group="1" name="t9" targetfile="jpg" type="image" productId="5" productName="P"/>
                             <info id="4" group="1" name="t4" targetfile="m.dat,a.dat,b.dat" type="model" binderab="" binderxml="x1,x2"/>)");
    build();
    ASSERT_TRUE(AppData::Instance);
    ASSERT_EQ(MenuData::MenuDatas.size(), 3u);
    EXPECT_EQ(MenuData::MenuDatas[0]->id, 1);
    // Position 2 is the highest id, 3, although that row comes first in the table.
    EXPECT_EQ(MenuData::MenuDatas[2]->name(), "Three");
    EXPECT_EQ(MenuData::MenuDataDic.at(3)->icon(), "i3");
    EXPECT_EQ(MenuData::MenuDataDic.at(3)->web(), "w");
    // The ids 1,2 are looked up in contentgroup one by one, giving one entry for each group in the
    // order of the cell.
    EXPECT_EQ(MenuData::MenuDataDic.at(3)->logicScenes(), (std::vector<std::string>{"DinoManager", ""}));
    EXPECT_EQ(MenuData::MenuDataDic.at(1)->logicScenes(), std::nullopt) << "no group list";
    // The rows come as 9, 4 and the view holds them as 4, 9.
    EXPECT_EQ(ids(DisplayInfo::displayInfos), (std::vector<std::int32_t>{4, 9}));
    const DisplayInfo& t9 = *DisplayInfo::NowDisplayInfoDic.at("t9");
    EXPECT_EQ(t9.targetfiles(), (std::vector<std::string>{"jpg"}));
    EXPECT_EQ(t9.productId(), 5);
    EXPECT_EQ(t9.productName(), "P");
    EXPECT_EQ(t9.binderRespacks(), std::nullopt) << "a missing column leaves the list absent";
    const DisplayInfo& t4 = *DisplayInfo::NowDisplayInfoDic.at("t4");
    EXPECT_EQ(t4.targetfiles(), (std::vector<std::string>{"m.dat", "a.dat", "b.dat"}));
    EXPECT_EQ(t4.binderRespacks(), (std::vector<std::string>{""})) << "an empty cell is one empty name";
    EXPECT_EQ(t4.binderXmls(), (std::vector<std::string>{"x1", "x2"}));
    EXPECT_EQ(t4.type(), "model");
    // The group index keeps the row order 9, 4, unlike the sorted view above, so code that walks
    // it must not expect ascending ids.
    EXPECT_EQ(DisplayinfoTable::idsForGroup.at(1), (std::vector<std::int32_t>{9, 4}));
    ASSERT_TRUE(res->ResManagerTablehash);
    EXPECT_EQ(res->ResManagerTablehash->at("star")->abname, "icons");

    // A rebuild replaces rows by key; the views read the latest records; ids are listed once.
    load("displayinfo_a", R"(<info id="9" group="1" name="t9" info="new"/>)");
    // The new table holds only row 9. The group list still reads 9, 4 afterwards: id 4 is not
    // dropped and id 9 is not added a second time.
    TableData::Instance().initTableData();
    DisplayInfo::InitDisplayInfo();
    EXPECT_EQ(DisplayInfo::NowDisplayInfoDic.at("t9")->info(), "new");
    EXPECT_EQ(DisplayinfoTable::idsForGroup.at(1), (std::vector<std::int32_t>{9, 4}));
}

TEST_F(CatalogTest, DuplicateIdsAndNamesAcrossDisplayInfoTables) {
    // The two tables clash in two ways: id 7 is in both, and the name kite belongs to ids 2 and 5.
    load("displayinfo_a", R"(<info id="7" group="1" name="first"/><info id="2" group="1" name="kite"/>)");
    load("displayinfo_b", R"(<info id="7" group="1" name="second"/><info id="5" group="1" name="kite"/>)");
    build();
    // Four rows give three entries, since the two rows with id 7 share one key. The rows named
    // kite both stay, because their ids differ.
    EXPECT_EQ(ids(DisplayInfo::displayInfos), (std::vector<std::int32_t>{2, 5, 7}));
    EXPECT_EQ(DisplayInfo::displayInfos[2]->name(), "second") << "the later table wins";
    EXPECT_TRUE(log_.contains("displayinfo_b检测到重复的Key7，覆盖对象"));
    // A repeated name is settled the other way round from a repeated id: the record already
    // holding the name stays and the newcomer is logged as an error. Id 5 is still in the list
    // view, but cannot be found by name.
    EXPECT_EQ(DisplayInfo::NowDisplayInfoDic.at("kite")->id, 2) << "the lower id keeps the name";
    EXPECT_TRUE(log_.contains(LogLevel::Error, "检测到重复的kite"));
    EXPECT_EQ(DisplayinfoTable::BinderNameTable.at("kite")->id, 2);
}

// The menus cover one case each: 1 has two known groups, 2 has a known and an unknown one, 3 and 4
// have no group to look at, and 5 has a single known group.
TEST_F(CatalogTest, MenuUpdateStateIsTheSmallestOfItsGroups) {
    load("menu", R"(<info id="1" groupids="1,2"/><info id="2" groupids="1,3"/><info id="3" groupids=""/>
                    <info id="4"/><info id="5" groupids="1"/>)");
    load("contentgroup", R"(<info id="1" name="A"/><info id="2" name="B"/>)");
    build();
    auto state = [](int id) { return MenuData::MenuDataDic.at(id)->updateState(); };
    // checkedStates is still absent here, so even a menu whose group is known has no state.
    EXPECT_EQ(state(5), UpdateState::None) << "no check has completed";
    UpdateResourceManager::checkedStates.emplace();
    UpdateResourceManager::checkedStates->insert_or_assign("A", UpdateState::Normal);
    UpdateResourceManager::checkedStates->insert_or_assign("B", UpdateState::UnLoad);
    // Group A is Normal and B is UnLoad; the smaller value decides, so one group that is not
    // loaded holds back the whole menu.
    EXPECT_EQ(state(1), UpdateState::UnLoad);
    EXPECT_EQ(state(2), UpdateState::None) << "group 3 is not in the content-group table";
    EXPECT_EQ(state(3), UpdateState::Normal) << "an empty group list";
    EXPECT_EQ(state(4), UpdateState::None) << "no group list";
    EXPECT_EQ(state(5), UpdateState::Normal);
    std::optional<std::vector<std::string>> names;
    EXPECT_TRUE(MenuData::MenuDataDic.at(1)->TryUpdateRes(names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    // names still holds A and B from the call before, so the next check shows that a failed call
    // clears the list instead of leaving old names in it.
    EXPECT_FALSE(MenuData::MenuDataDic.at(2)->TryUpdateRes(names));
    EXPECT_EQ(names, std::nullopt);
}

TEST_F(CatalogTest, StructuralErrorsAreLoggedAndMissingTablesLeaveViewsEmpty) {
    // With nothing loaded, the build must finish with empty views and a log line for each missing
    // table, not throw.
    build();
    EXPECT_TRUE(MenuData::MenuDatas.empty());
    EXPECT_TRUE(DisplayInfo::displayInfos.empty());
    EXPECT_TRUE(log_.contains(LogLevel::Error, "数据表未加载：menu"));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "数据表未加载：contentgroup"));

    // Two structural errors are set up: a name used twice as a key, and a menu id that is not a
    // number. The contentgroup table is well formed.
    load("artresmanager", R"(<info name="a" abname="p"/><info name="a" abname="q"/>)");
    load("menu", R"(<info id="x"/>)");
    load("contentgroup", R"(<info id="1" name="A"/>)");
    // Drops the messages of the first build, so the count of 2 covers only the second.
    log_.clear();
    // Structural errors are caught and logged within the build, so callers have to look at the
    // tables or the log, not wait for an exception.
    EXPECT_NO_THROW(build());
    EXPECT_EQ(log_.count("装载表数据出错，检查XML数据表结构存在问题"), 2u);
    EXPECT_FALSE(TableData::Instance().ContentGroupTablehash) << "the tables after the error are not built";
}

TEST_F(CatalogTest, ABrokenDisplayInfoTableKeepsTheCatalogOfTheTablesBeforeIt) {
    load("contentgroup", R"(<info id="1" name="A"/>)");
    load("displayinfo_animals", R"(<info id="1" group="1" name="tiger"/><info id="2" group="1" name="lion"/>)");
    // The first row is valid and only the second has a bad id, which shows that a table is taken
    // as a whole or not at all.
    load("displayinfo_broken", R"(<info id="3" group="1" name="kite"/><info id="three" group="1" name="oops"/>)");
    build();
    // Ids 1 and 2 come from the table before the broken one; id 3 was read from a good row and is
    // still left out.
    EXPECT_EQ(ids(DisplayInfo::displayInfos), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(DisplayInfo::NowDisplayInfoDic.contains("tiger"));
    EXPECT_FALSE(DisplayInfo::NowDisplayInfoDic.contains("kite")) << "the broken table adds none of its rows";
    EXPECT_TRUE(log_.contains(LogLevel::Error, "装载表数据出错，检查XML数据表结构存在问题table displayinfo_broken: "));
}

}  // namespace
