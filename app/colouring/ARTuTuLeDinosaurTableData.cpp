/*
 * Holds the dinosaur rows in one process-wide object: initTableData fills the optional dictionary
 * through TuTuLeTables, and row looks pages up in it.
 */
#include "app/colouring/ARTuTuLeDinosaurTableData.h"

#include "app/colouring/TuTuLeTables.h"

namespace Com::Ostrel::App {

ARTuTuLeDinosaurTableData& ARTuTuLeDinosaurTableData::Instance() {
    static ARTuTuLeDinosaurTableData instance;
    return instance;
}

void ARTuTuLeDinosaurTableData::initTableData() { TuTuLeTables::load(kTableName, displayDinosaurTuTuLeInfoTableData); }

std::shared_ptr<DinosaurTuTuLeInfoTableData> ARTuTuLeDinosaurTableData::row(const std::string& name) const {
    return TuTuLeTables::find(displayDinosaurTuTuLeInfoTableData, name);
}

// Empties the optional but keeps the singleton, so initTableData must run again before rows can be
// found.
void ARTuTuLeDinosaurTableData::ResetForRun() { Instance().displayDinosaurTuTuLeInfoTableData.reset(); }

}  // namespace Com::Ostrel::App
