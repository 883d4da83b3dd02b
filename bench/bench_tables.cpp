// A 10,000-row XML table of eight columns (integers, texts, a list, a vector) built into
// records by the integer-key builder, against a bare parse of the same text (the goal: the
// builder within 2 x the parse). The builder's run is checked to give every record whole.
//
//   ninja -C BUILD bench_tables && BUILD/bench_tables
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/AppResources.h"
#include "clientframe/table/TableResourcesHandler.h"
#include "clientframe/table/XMLHandle.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Engine.h"

namespace {

using namespace Com::Ostrel::OstrelClientFrame;

// The check in BM_IntegerKeyBuilder reads record 4321, so the table must keep more rows than that.
constexpr int kRows = 10000;

// One row as a record. Plain columns go straight into fields, while groupids and pos arrive as
// text and are converted by their setters; emptyText serves as the getter that the registration of
// these two asks for. The names in fieldarr match the attributes written by makeTable, without the
// id.
struct BenchRecord {
    inline static std::vector<std::string> fieldarr{"name", "count", "ratio", "flag", "group", "groupids", "pos"};
    std::int32_t id = 0;
    std::string name;
    std::int32_t count = 0;
    float ratio = 0;
    bool flag = false;
    std::string group;
    std::vector<std::int32_t> groups;
    glm::vec3 position{0};
    std::string emptyText() const { return {}; }
    void groupids(std::string cell) { groups = TableResourcesHandler::StringToIntList(cell); }
    void pos(std::string cell) { position = TableResourcesHandler::StringToVector3(cell); }
};

// Does nothing in InitResources and returns paths unchanged, so the benchmark itself puts the one
// table into xmlhash.
class BenchResources : public AppResources {
public:
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return t; }
    std::string getUIPrefabPath(const std::string& t) override { return t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

// Each value follows from the row number, so any record can be checked by calculation. The
// fractions .25, .5 and .125 are exact in binary, which lets the check compare floats with ==.
std::string makeTable() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
    for (int i = 0; i < kRows; ++i) {
        xml += "  <info id=\"" + std::to_string(i) + "\" name=\"item_" + std::to_string(i) + "\" count=\"" +
               std::to_string(i * 7 % 1000) + "\" ratio=\"" + std::to_string(i % 100) + ".25\" flag=\"" +
               (i % 2 ? "true" : "False") + "\" group=\"group" + std::to_string(i % 13) + "\" groupids=\"" +
               std::to_string(i % 5) + "," + std::to_string(i % 7) + "," + std::to_string(i % 11) + "\" pos=\"" +
               std::to_string(i % 10) + ".5,-" + std::to_string(i % 3) + ",0.125\" />\n";
    }
    return xml + "</root>\n";
}

// The text is built on the first call and then shared, so both benchmarks read the same bytes and
// building it stays outside their timed loops.
const std::string& tableText() {
    static const std::string text = makeTable();
    return text;
}

void BM_PugixmlParse(benchmark::State& state) {
    const std::string& text = tableText();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer works on its own copy, so the shared text stays unchanged for the next turn;
        // the copy and the freeing of the document are part of the measured time.
        pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(r.status);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

void BM_IntegerKeyBuilder(benchmark::State& state) {
    engine::Log::consoleEnabled(false);
    engine::Engine eng;
    // The names given here must equal the table's attribute names.
    engine::TypeRegistry::instance()
        .record<BenchRecord>("BenchTablesRecord")
        .field("id", &BenchRecord::id)
        .field("name", &BenchRecord::name)
        .field("count", &BenchRecord::count)
        .field("ratio", &BenchRecord::ratio)
        .field("flag", &BenchRecord::flag)
        .field("group", &BenchRecord::group)
        .property("groupids", &BenchRecord::emptyText, &BenchRecord::groupids)
        .property("pos", &BenchRecord::emptyText, &BenchRecord::pos);
    auto* res = engine::SceneObject::create("Resources")->addComponent<BenchResources>();
    // parsexml is called once before the loop, so the timed part is the call that builds the
    // records.
    res->xmlhash.insert_or_assign("benchtable", XMLHandle::parsexml(tableText()));
    std::size_t built = 0;
    for (auto _ : state) {
        // A new, empty optional for each turn makes every turn build the whole table; destroying
        // the records is timed too.
        std::optional<IntRecordDictionary<BenchRecord>> records;
        TableResourcesHandler::createtablehashforxml<BenchRecord>("benchtable", "id", "id", records);
        // A builder that leaves the optional empty counts as 0 records and so fails the comparison
        // with kRows below.
        built = records ? records->size() : 0;
        benchmark::DoNotOptimize(records);
    }
    if (built != static_cast<std::size_t>(kRows)) state.SkipWithError("the table did not build whole");
    std::optional<IntRecordDictionary<BenchRecord>> check;
    TableResourcesHandler::createtablehashforxml<BenchRecord>("benchtable", "id", "id", check);
    const BenchRecord& r = *check->at(4321);
    // Row 4321 by hand: 4321 * 7 % 1000 = 247, 4321 % 100 = 21 gives 21.25, an odd number gives
    // true, % 13 gives group5, and % 5, % 7, % 11 give 1, 2, 9.
    const bool whole = r.id == 4321 && r.name == "item_4321" && r.count == 4321 * 7 % 1000 && r.ratio == 21.25f &&
                       r.flag && r.group == "group5" && r.groups == std::vector<std::int32_t>{1, 2, 9} &&
                       r.position == glm::vec3(1.5f, -1.0f, 0.125f) && check->begin()->first == 0;
    if (!whole) state.SkipWithError("a record does not hold its row");
    state.SetItemsProcessed(state.iterations() * kRows);
    // tablehash is static and outlives this function, so it is emptied before the engine made
    // above goes away.
    TableResourcesHandler::tablehash.clear();
}
BENCHMARK(BM_IntegerKeyBuilder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
