// Resource binders: the binder table from real files, binder loads and their defined end,
// index callbacks, start-up name lists and the per-key pack loads of display infos.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clientframe/update/UpdateResourceManager.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/core/SceneObject.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/ChildBinderResource.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/binder/ResourceBinderTable.h"
#include "logicframe/catalog/DisplayinfoTable.h"
#include "logicframe/frame/GeneralMainFrame.h"
#include "tests/engine/AssetFixtures.h"
#include "tests/engine/EngineFixture.h"

using namespace Com::Ostrel::WebARLogicFrame;
using Com::Ostrel::OstrelClientFrame::AppResources;
using Com::Ostrel::OstrelClientFrame::IndexCallBack;
using Com::Ostrel::OstrelClientFrame::UpdateResourceManager;
using Com::Ostrel::OstrelClientFrame::UpdateState;
using engine::LogLevel;

namespace {

// Runs GameResources against a small packaged folder that SetUp writes: the binder table, two XML
// tables and one pack. Each test asks for a load, pumps engine frames until a Result has recorded
// the end, then checks the hashes, the failure names and the log. Binder and update state is held
// in statics, so SetUp and TearDown both reset it. Order matters for a binder load: make() must
// first put a manager in the scene and initBinders() must then read the table, or the load ends
// with a failure.
struct Result {
    int calls = 0;
    bool ok = false;
    std::vector<std::string> failures;
    // The lambda captures this, so the Result must stay alive until the load has ended; tests pump
    // until calls is above zero for that reason. Counting the calls, instead of setting a flag,
    // lets a test tell one end from two.
    GameResources::BinderCallBack callback() {
        return [this](bool o, const std::vector<std::string>& f) {
            ++calls;
            ok = o;
            failures = f;
        };
    }
};

class BinderTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerLogicFrameTypes();
        GeneralMainFrame::ResetForRun();
        AppResources::isResLoading = false;
        UpdateResourceManager::checkedStates.reset();
        // The folder must be set before restartEngine(), which starts the engine again with the
        // changed options. The files can be written afterwards because they are read only when a
        // load asks for them.
        options_.packagedDir = root_ / "packaged";
        restartEngine();
        auto xml = [&](const std::string& name, const std::string& rows) {
            enginetest::writeFile(root_ / "packaged/xml" / (name + ".xml"), enginetest::bytesOf("<root>" + rows + "</root>"));
        };
        // The three rows cover the cases: A has a table and no pack, B has both, and Bad names a
        // table for which no file is written, so its load must fail.
        xml("resourcebinder", R"(<info name="A" xml="ta"/><info name="B" xml="tb" respack="pb"/><info name="Bad" xml="none"/>)");
        xml("ta", R"(<info id="1"/>)");
        xml("tb", R"(<info id="1"/>)");
        engine::ResourcePackWriter().addText("x", "text", "x.txt", "x").write(root_ / "packaged/respack/pb.vpak3d");
    }
    void TearDown() override {
        GeneralMainFrame::ResetForRun();
        UpdateResourceManager::checkedStates.reset();
        AppResources::isResLoading = false;
        EngineTest::TearDown();
    }
    GameResources* make() { return engine::SceneObject::create("Resources")->addComponent<GameResources>(); }
    // Needs a manager from make(). A failed ASSERT in here leaves only this helper, not the
    // calling test, so the lines after the call would still run.
    void initBinders() {
        bool done = false;
        GameResources::InitResourceBinder([&] { done = true; });
        ASSERT_TRUE(pump([&] { return done; }));
        ASSERT_TRUE(ResourceBinderTable::ResourceBinderTables);
    }
};

TEST_F(BinderTest, BindersLoadTheirTablesAndPacks) {
    GameResources* res = make();
    initBinders();
    EXPECT_EQ(ResourceBinderTable::ResourceBinderTables->at("B")->respacks, (std::vector<std::string>{"pb"}));
    // Row A has no respack attribute, so its list is absent rather than empty.
    EXPECT_EQ(ResourceBinderTable::ResourceBinderTables->at("A")->respacks, std::nullopt);
    Result r;
    GameResources::LoadResForBinder("B", r.callback(), {}, {});
    ASSERT_TRUE(pump([&] { return r.calls > 0; }));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(res->xmlhash.contains("tb"));
    EXPECT_TRUE(res->abhash.contains("pb"));

    Result bad;
    GameResources::LoadResForBinder("Bad", bad.callback(), {}, {});
    ASSERT_TRUE(pump([&] { return bad.calls > 0; }));
    EXPECT_FALSE(bad.ok);
    // The failure names the table that could not be loaded, taken from the xml column, and not the
    // binder name Bad.
    EXPECT_EQ(bad.failures, (std::vector<std::string>{"none"}));
}

// Adds the missing pieces one at a time: first no manager, then a manager without a table, then a
// table without the row. Each early failure is reported inside the call itself, so calls is
// already 1 with no frames pumped.
TEST_F(BinderTest, AMissingRowTableOrManagerCallsBackAtOnceWithAFailure) {
    Result noManager;
    GameResources::LoadResForBinder("A", noManager.callback(), {}, {});
    EXPECT_EQ(noManager.calls, 1);
    EXPECT_FALSE(noManager.ok);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "LoadResForBinder(\"A\"): there is no resource manager"));
    int initCalls = 0;
    // Even without a manager the callback runs once, so a caller that waits for it does not hang.
    GameResources::InitResourceBinder([&] { ++initCalls; });
    EXPECT_EQ(initCalls, 1);

    make();
    Result noTable;
    GameResources::LoadResForBinder("A", noTable.callback(), {}, {});
    EXPECT_EQ(noTable.calls, 1);
    // The list holds the name of the binder table, not the requested A, because the row could not
    // even be looked up.
    EXPECT_EQ(noTable.failures, (std::vector<std::string>{"resourcebinder"}));

    initBinders();
    Result noRow;
    GameResources::LoadResForBinder("Nowhere", noRow.callback(), {}, {});
    EXPECT_EQ(noRow.calls, 1);
    EXPECT_FALSE(noRow.ok);
    EXPECT_EQ(noRow.failures, (std::vector<std::string>{"Nowhere"}));
    EXPECT_TRUE(log_.contains(LogLevel::Error, "LoadResForBinder(\"Nowhere\"): the binder table has no such row"));
}

TEST_F(BinderTest, SingleBindersReportTheirIndexBeforeEachLoad) {
    make();
    initBinders();
    std::vector<std::pair<int, int>> indexes;
    IndexCallBack index;
    index.add([&](int count, int i) { indexes.emplace_back(count, i); });
    Result r;
    GameResources::LoadResForSingleBinder(std::vector<std::string>{"A", "B"}, r.callback(), {}, {}, index, 0);
    // The first report comes before the call returns: two binders in total, position 0. Position 1
    // is not reported yet, since binder B waits for A to finish.
    EXPECT_EQ(indexes, (std::vector<std::pair<int, int>>{{2, 0}}));
    ASSERT_TRUE(pump([&] { return r.calls > 0; }));
    EXPECT_EQ(indexes, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
    // The whole list ends with a single callback, not one for each binder.
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.ok);

    // An absent list and an empty one behave alike: the callback runs at once and no index is
    // reported.
    for (auto keys : {std::optional<std::vector<std::string>>{}, std::optional<std::vector<std::string>>{std::vector<std::string>{}}}) {
        indexes.clear();
        Result empty;
        GameResources::LoadResForSingleBinder(keys, empty.callback(), {}, {}, index, 0);
        EXPECT_EQ(empty.calls, 1);
        EXPECT_TRUE(indexes.empty());
    }

    // Every installed binder but the base set.
    UpdateResourceManager::checkedStates.emplace();
    UpdateResourceManager::checkedStates->insert_or_assign("NormalRes", UpdateState::Normal);
    UpdateResourceManager::checkedStates->insert_or_assign("B", UpdateState::Update);
    UpdateResourceManager::checkedStates->insert_or_assign("A", UpdateState::UnLoad);
    indexes.clear();
    Result all;
    GameResources::LoadResForAllBinder(all.callback(), {}, {}, index);
    ASSERT_TRUE(pump([&] { return all.calls > 0; }));
    // Of the three entries only B is loaded: NormalRes is the base set and A is marked UnLoad. One
    // binder at position 0 therefore gives the single pair {1, 0}.
    EXPECT_EQ(indexes, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(BinderTest, AddedNamesJoinTheStartUpLists) {
    // No manager exists yet, so the names wait in static lists. The component takes them over when
    // make() creates it, in the order in which they were added.
    GameResources::AddResource("early", AppResourceType::Respack);
    GameResources::AddResource(std::vector<std::string>{"x1", "x2"}, AppResourceType::Xml);
    // The cast makes a value that no list accepts, so the name must appear in none of them.
    GameResources::AddResource("ignored", static_cast<AppResourceType>(4));
    GameResources::AddResource("late", AppResourceType::Respack);
    EXPECT_EQ(GameResources::OtherRespacks, (std::vector<std::string>{"early", "late"}));
    // A list that was never added to stays absent here, while the component's own copy below is an
    // empty vector.
    EXPECT_EQ(GameResources::OtherJsons, std::nullopt);
    GameResources* res = make();
    EXPECT_EQ(GameResources::instance.get(), res);
    EXPECT_EQ(res->xmlname_arr, (std::vector<std::string>{"x1", "x2"}));
    EXPECT_EQ(res->respackname_arr, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(res->jsonname_arr, std::vector<std::string>{});

    GameResources::NameList target;
    // Adding an empty list must not create the target; the first name does that, and later calls
    // append to it.
    GameResources::BinderAssetArray(std::vector<std::string>{}, target);
    EXPECT_EQ(target, std::nullopt);
    GameResources::BinderAssetArray(std::vector<std::string>{"a"}, target);
    GameResources::BinderAssetArray(std::vector<std::string>{"b"}, target);
    EXPECT_EQ(target, (std::vector<std::string>{"a", "b"}));
}

// LoadState has three conditions for a key: no entry when it is not loaded, false while it is
// loading and true once it has loaded.
TEST_F(BinderTest, DisplayInfoPacksLoadOncePerKey) {
    make();
    std::vector<std::string> calls;
    auto cb = [&](const std::string& key) { calls.push_back(key); };
    ChildBinderResource::StartLoadAssetArray("dino", {"pb"}, cb);
    ChildBinderResource::StartLoadAssetArray("dino", {"pb"}, cb);  // while loading: answered when done
    EXPECT_FALSE(ChildBinderResource::LoadState.at("dino"));
    // Both callers are answered by the one load, so two calls are expected.
    ASSERT_TRUE(pump([&] { return calls.size() == 2; }));
    EXPECT_TRUE(ChildBinderResource::LoadState.at("dino"));
    ChildBinderResource::StartLoadAssetArray("dino", {"pb"}, cb);
    EXPECT_EQ(calls.size(), 3u) << "a loaded key calls back at once";

    // No file exists for this pack. The callback still runs, but the entry is removed, which is
    // what allows another attempt.
    ChildBinderResource::StartLoadAssetArray("ghost", {"nopack"}, cb);
    ASSERT_TRUE(pump([&] { return calls.size() == 4; }));
    EXPECT_FALSE(ChildBinderResource::LoadState.contains("ghost")) << "a failed key is tried again next time";

    ChildBinderResource::StartLoadAssetArrayForKey("unknown", cb);
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_TRUE(log_.contains(LogLevel::Error, "no display info is named \"unknown\""));
    // The record goes straight into the name table, so no catalog has to be built. Only its name
    // is set, which leaves the pack list absent.
    auto record = std::make_shared<DisplayinfoTable>();
    record->name = "kite";
    DisplayinfoTable::BinderNameTable.insert_or_assign("kite", record);
    ChildBinderResource::StartLoadAssetArrayForKey("kite", cb);
    EXPECT_EQ(calls.size(), 6u) << "no pack list: nothing to load";
}

}  // namespace
