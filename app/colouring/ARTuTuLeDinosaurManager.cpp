/*
 * Connects the dinosaur pages' display model and table to the module manager; initTables must have
 * loaded the rows before ownsTarget can recognise a page.
 */
#include "app/colouring/ARTuTuLeDinosaurManager.h"

#include "app/colouring/ARTuTuLeDinosaurTableData.h"

namespace Com::Ostrel::App {

void ARTuTuLeDinosaurManager::onCreate() {
    TuTuLeModuleManager::onCreate();
    Instance = this;
}

void ARTuTuLeDinosaurManager::onDestroy() {
    // Clears Instance only while it still names this manager, so a later one stays registered.
    if (Instance.get() == this) Instance.reset();
}

void ARTuTuLeDinosaurManager::Init() { modelManager = addDisplayModel<ARTuTuLeDinosaurModel>(); }

void ARTuTuLeDinosaurManager::initTables() { ARTuTuLeDinosaurTableData::Instance().initTableData(); }

bool ARTuTuLeDinosaurManager::ownsTarget(const std::string& targetKey) const {
    return ARTuTuLeDinosaurTableData::Instance().row(targetKey) != nullptr;
}

}  // namespace Com::Ostrel::App
