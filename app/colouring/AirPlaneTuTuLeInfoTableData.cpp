/*
 * Registers the aeroplane row as a shared record, binding its two part-list columns to their
 * string members.
 */
#include "app/colouring/AirPlaneTuTuLeInfoTableData.h"

namespace Com::Ostrel::App {

void AirPlaneTuTuLeInfoTableData::registerRecord() {
    using Self = AirPlaneTuTuLeInfoTableData;
    registerShared<Self>("AirPlaneTuTuLeInfoTableData").field("models_Te", &Self::models_Te).field("models_Open", &Self::models_Open);
}

}  // namespace Com::Ostrel::App
