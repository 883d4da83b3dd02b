#pragma once
// The dinosaur boxes' tables, each keyed by "id": the bones boxes ("dinosaurbox1"), the living
// boxes ("dinosaurbox2"), the trigger points' narrations ("dinosaurvoice") and the living
// boxes' action buttons ("dinosaurbox2button"). The names are exact table names, not prefixes.
//
// initTableData builds all four anew from the loaded tables, in that order. A structural error
// is logged as "装载表数据出错，检查XML数据表结构存在问题{0}"; the tables before it keep their
// rows, the one that failed and those after it are empty (their filed rows too). Every load
// rebuilds the data index (DisplayDinosaurManager), so that an index first asked for before
// the tables arrived does not stay empty.
#include <memory>
#include <optional>

#include "app/modules/dinosaur/DisplayDinosaurBox1Table.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2ButtonTable.h"
#include "app/modules/dinosaur/DisplayDinosaurBox2Table.h"
#include "app/modules/dinosaur/DisplayDinosaurVoiceTable.h"
#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

class DinosaurTableData : public OstrelClientFrame::TableResourcesHandler {
public:
    static constexpr const char* kBox1Table = "dinosaurbox1";
    static constexpr const char* kBox2Table = "dinosaurbox2";
    static constexpr const char* kVoiceTable = "dinosaurvoice";
    static constexpr const char* kButtonTable = "dinosaurbox2button";

    // The one table set, for the whole run.
    static DinosaurTableData& Instance();

    std::optional<OstrelClientFrame::IntRecordDictionary<DisplayDinosaurBox1Table>> DisplayDinosaurBox1Tablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<DisplayDinosaurBox2Table>> DisplayDinosaurBox2Tablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<DisplayDinosaurVoiceTable>> DisplayDinosaurVoiceTablehash;
    std::optional<OstrelClientFrame::IntRecordDictionary<DisplayDinosaurBox2ButtonTable>> DisplayDinosaurBox2ButtonTablehash;

    void initTableData();

    // The row of an id, or nullptr.
    std::shared_ptr<DisplayDinosaurBox1Table> box1Row(std::int32_t id) const;
    std::shared_ptr<DisplayDinosaurBox2Table> box2Row(std::int32_t id) const;

    // Forgets every built row and the index (for a fresh run in the same process).
    static void ResetForRun();
};

}  // namespace Com::Ostrel::App
