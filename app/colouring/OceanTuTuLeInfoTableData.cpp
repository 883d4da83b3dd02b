/*
 * Binds the column name model_Te to its member, chained onto what registerShared returns for the
 * record.
 */
#include "app/colouring/OceanTuTuLeInfoTableData.h"

namespace Com::Ostrel::App {

void OceanTuTuLeInfoTableData::registerRecord() {
    using Self = OceanTuTuLeInfoTableData;
    registerShared<Self>("OceanTuTuLeInfoTableData").field("model_Te", &Self::model_Te);
}

}  // namespace Com::Ostrel::App
