/*
 * Binds the column name models_Te to its member, chained onto what registerShared returns for the
 * record.
 */
#include "app/colouring/DinosaurTuTuLeInfoTableData.h"

namespace Com::Ostrel::App {

void DinosaurTuTuLeInfoTableData::registerRecord() {
    using Self = DinosaurTuTuLeInfoTableData;
    registerShared<Self>("DinosaurTuTuLeInfoTableData").field("models_Te", &Self::models_Te);
}

}  // namespace Com::Ostrel::App
