// Building the content catalog of 1,000 display infos in four "displayinfo_" tables, with 20
// menus, 50 content groups and an asset table: initTableData then AppData::InitData, from
// tables already loaded into the resource manager.
//
//   ninja -C BUILD bench_catalog && BUILD/bench_catalog
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "clientframe/table/XMLHandle.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/runtime/Engine.h"
#include "logicframe/LogicFrameTypes.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"
#include "logicframe/catalog/TableData.h"

namespace {

using namespace Com::Ostrel::WebARLogicFrame;
using Com::Ostrel::OstrelClientFrame::XMLHandle;

constexpr int kDisplayInfos = 1000;
constexpr int kTables = 4;

// Wraps the rows for from <= i < to in one root element. The end is exclusive, so neighbouring
// tables can share a bound without repeating a row; an empty range gives a root with no rows.
std::string rows(int from, int to, const std::function<std::string(int)>& row) {
    std::string xml = "<root>\n";
    for (int i = from; i < to; ++i) xml += row(i);
    return xml + "</root>\n";
}

void BM_BuildCatalog(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    engine::Engine eng;
    registerLogicFrameTypes();
    auto* res = engine::SceneObject::create("Resources")->addComponent<GameResources>();
    res->xmlhash.insert_or_assign("artresmanager", XMLHandle::parsexml(rows(0, 200, [](int i) {
        return "<info name=\"asset" + std::to_string(i) + "\" abname=\"pack" + std::to_string(i % 10) + "\"/>\n";
    })));
    // Menu i names groups i and i + 20: menu 0 has "0,20" and menu 19 has "19,39". The 20 menus
    // therefore cover groups 0 to 39, and groups 40 to 49 belong to no menu.
    res->xmlhash.insert_or_assign("menu", XMLHandle::parsexml(rows(0, 20, [](int i) {
        return "<info id=\"" + std::to_string(i) + "\" name=\"menu" + std::to_string(i) + "\" icon=\"i\" groupids=\"" +
               std::to_string(i) + "," + std::to_string(i + 20) + "\"/>\n";
    })));
    res->xmlhash.insert_or_assign("contentgroup", XMLHandle::parsexml(rows(0, 50, [](int i) {
        return "<info id=\"" + std::to_string(i) + "\" name=\"group" + std::to_string(i) + "\" logicScene=\"Manager" +
               std::to_string(i % 5) + "\"/>\n";
    })));
    // The division must leave no remainder, or the tables would hold fewer rows than the check
    // after the loop expects. Here each gets 250, so table 1 holds rows 250 to 499.
    const int per = kDisplayInfos / kTables;
    for (int t = 0; t < kTables; ++t) {
        res->xmlhash.insert_or_assign("displayinfo_" + std::to_string(t), XMLHandle::parsexml(rows(t * per, (t + 1) * per, [](int i) {
            // Ids run against the index, from 1000 at row 0 down to 1 at row 999, and stay unique
            // across the four tables. Rows go round the 50 groups, so each group gets 20 of them.
            return "<info id=\"" + std::to_string(kDisplayInfos - i) + "\" group=\"" + std::to_string(i % 50) +
                   "\" index=\"" + std::to_string(i) + "\" name=\"target" + std::to_string(i) +
                   "\" info=\"a product\" targetfile=\"jpg\" type=\"image\" productId=\"" + std::to_string(100 + i) +
                   "\" productName=\"product\" binderab=\"pack" + std::to_string(i % 10) + ",extra\" binderxml=\"\"/>\n";
        })));
    }
    std::size_t built = 0;
    for (auto _ : state) {
        // The reset is left out of the timing, which then covers just the two building calls. The
        // parsed tables stay in xmlhash, so no XML is parsed again.
        state.PauseTiming();
        TableData::ResetForRun();
        state.ResumeTiming();
        TableData::Instance().initTableData();
        AppData::InitData();
        built = DisplayInfo::displayInfos.size();
        benchmark::DoNotOptimize(built);
    }
    // Checks what the last iteration built, so that a partly built catalog is reported as an error
    // and not as a fast time.
    if (built != static_cast<std::size_t>(kDisplayInfos) || MenuData::MenuDatas.size() != 20u) {
        state.SkipWithError("the catalog did not build whole");
    }
    state.SetItemsProcessed(state.iterations() * kDisplayInfos);
    // Runs while the engine and the resources component still exist; the engine is a local and
    // goes away on return.
    TableData::ResetForRun();
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
