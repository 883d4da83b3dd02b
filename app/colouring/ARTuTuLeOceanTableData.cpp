/*
 * Holds the ocean rows in one process-wide object, created on the first Instance call and filled
 * separately by initTableData.
 */
#include "app/colouring/ARTuTuLeOceanTableData.h"

#include "app/colouring/TuTuLeTables.h"

namespace Com::Ostrel::App {

ARTuTuLeOceanTableData& ARTuTuLeOceanTableData::Instance() {
    static ARTuTuLeOceanTableData instance;
    return instance;
}

void ARTuTuLeOceanTableData::initTableData() { TuTuLeTables::load(kTableName, displayOceanTuTuLeInfoTableData); }

std::shared_ptr<OceanTuTuLeInfoTableData> ARTuTuLeOceanTableData::row(const std::string& name) const {
    return TuTuLeTables::find(displayOceanTuTuLeInfoTableData, name);
}

// Drops the whole dictionary, so a new initTableData call is needed before lookups find rows.
void ARTuTuLeOceanTableData::ResetForRun() { Instance().displayOceanTuTuLeInfoTableData.reset(); }

}  // namespace Com::Ostrel::App
