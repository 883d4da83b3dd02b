/*
 * Connects the ocean pages' display model and table to the module manager; a target counts as
 * owned when the loaded table has a row for it.
 */
#include "app/colouring/ARTuTuLeOceanManager.h"

#include "app/colouring/ARTuTuLeOceanTableData.h"

namespace Com::Ostrel::App {

void ARTuTuLeOceanManager::onCreate() {
    TuTuLeModuleManager::onCreate();
    Instance = this;
}

void ARTuTuLeOceanManager::onDestroy() {
    // A manager that is no longer the registered one leaves Instance alone.
    if (Instance.get() == this) Instance.reset();
}

void ARTuTuLeOceanManager::Init() { modelManager = addDisplayModel<ARTuTuLeOceanModel>(); }

void ARTuTuLeOceanManager::initTables() { ARTuTuLeOceanTableData::Instance().initTableData(); }

bool ARTuTuLeOceanManager::ownsTarget(const std::string& targetKey) const {
    return ARTuTuLeOceanTableData::Instance().row(targetKey) != nullptr;
}

}  // namespace Com::Ostrel::App
