/*
 * Builds the four dinosaur tables and hands out rows by id. Building is a fixed sequence: drop all
 * old state, create the tables one by one, tidy up after a failure, then rebuild the data index
 * from what is there. Part of that state is static, in the BinderTables of the voice and button
 * rows, so it has to be cleared separately from the table members.
 */
#include "app/modules/dinosaur/DinosaurTableData.h"

#include <exception>

#include "app/modules/dinosaur/DisplayDinosaurManager.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::App {

namespace {

template <class T>
std::shared_ptr<T> rowOf(const std::optional<OstrelClientFrame::IntRecordDictionary<T>>& table, std::int32_t id) {
    // A table not built and an id not in it give the same nullptr, so callers need a single test.
    if (!table) return nullptr;
    const auto* row = table->get(id);
    return row ? *row : nullptr;
}

}  // namespace

DinosaurTableData& DinosaurTableData::Instance() {
    static DinosaurTableData instance;
    return instance;
}

void DinosaurTableData::initTableData() {
    // Built anew each time: a reload neither doubles the filed rows nor counts them twice.
    DisplayDinosaurBox1Tablehash.reset();
    DisplayDinosaurBox2Tablehash.reset();
    DisplayDinosaurVoiceTablehash.reset();
    DisplayDinosaurBox2ButtonTablehash.reset();
    DisplayDinosaurVoiceTable::BinderTables.clear();
    DisplayDinosaurBox2ButtonTable::BinderTables.clear();
    // Counts the finished tables, which tells the handler where a failure happened. If the voice
    // table throws, step is 2 and both filed sets are cleared; if the button table throws, step is
    // 3 and the voice rows stay.
    int step = 0;
    try {
        createtablehashforxml<DisplayDinosaurBox1Table>(kBox1Table, "id", "id", DisplayDinosaurBox1Tablehash);
        ++step;
        createtablehashforxml<DisplayDinosaurBox2Table>(kBox2Table, "id", "id", DisplayDinosaurBox2Tablehash);
        ++step;
        createtablehashforxml<DisplayDinosaurVoiceTable>(kVoiceTable, "id", "id", DisplayDinosaurVoiceTablehash);
        ++step;
        createtablehashforxml<DisplayDinosaurBox2ButtonTable>(kButtonTable, "id", "id", DisplayDinosaurBox2ButtonTablehash);
        ++step;
    } catch (const std::exception& e) {
        engine::Log::Error("装载表数据出错，检查XML数据表结构存在问题{0}", e.what());
        // The rows a failed table filed before it failed belong to no table.
        if (step <= 2) DisplayDinosaurVoiceTable::BinderTables.clear();
        if (step <= 3) DisplayDinosaurBox2ButtonTable::BinderTables.clear();
    }
    // Runs after a failure too, so the index matches the tables that were kept.
    DisplayDinosaurManager::Rebuild();
}

std::shared_ptr<DisplayDinosaurBox1Table> DinosaurTableData::box1Row(std::int32_t id) const {
    return rowOf(DisplayDinosaurBox1Tablehash, id);
}

std::shared_ptr<DisplayDinosaurBox2Table> DinosaurTableData::box2Row(std::int32_t id) const {
    return rowOf(DisplayDinosaurBox2Tablehash, id);
}

void DinosaurTableData::ResetForRun() {
    DinosaurTableData& t = Instance();
    t.DisplayDinosaurBox1Tablehash.reset();
    t.DisplayDinosaurBox2Tablehash.reset();
    t.DisplayDinosaurVoiceTablehash.reset();
    t.DisplayDinosaurBox2ButtonTablehash.reset();
    DisplayDinosaurVoiceTable::BinderTables.clear();
    DisplayDinosaurBox2ButtonTable::BinderTables.clear();
    DisplayDinosaurManager::Reset();
}

}  // namespace Com::Ostrel::App
