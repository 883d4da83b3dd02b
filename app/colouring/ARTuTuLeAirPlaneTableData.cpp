/*
 * Holds one table for the process: initTableData fills it, row looks pages up, and after
 * ResetForRun it has to be loaded again.
 */
#include "app/colouring/ARTuTuLeAirPlaneTableData.h"

#include "app/colouring/TuTuLeTables.h"

namespace Com::Ostrel::App {

ARTuTuLeAirPlaneTableData& ARTuTuLeAirPlaneTableData::Instance() {
    static ARTuTuLeAirPlaneTableData instance;
    return instance;
}

void ARTuTuLeAirPlaneTableData::initTableData() { TuTuLeTables::load(kTableName, displayAirPlaneTuTuLeInfoTableData); }

std::shared_ptr<AirPlaneTuTuLeInfoTableData> ARTuTuLeAirPlaneTableData::row(const std::string& name) const {
    return TuTuLeTables::find(displayAirPlaneTuTuLeInfoTableData, name);
}

// Drops the rows only; references to the instance stay valid.
void ARTuTuLeAirPlaneTableData::ResetForRun() { Instance().displayAirPlaneTuTuLeInfoTableData.reset(); }

}  // namespace Com::Ostrel::App
