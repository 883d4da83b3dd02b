/*
 * Registers itself as Instance, loads the page table and adds the display model; a target belongs
 * to it when the table has a row of that name.
 */
#include "app/colouring/ARTuTuLeAirPlaneManager.h"

#include "app/colouring/ARTuTuLeAirPlaneTableData.h"

namespace Com::Ostrel::App {

void ARTuTuLeAirPlaneManager::onCreate() {
    TuTuLeModuleManager::onCreate();
    Instance = this;
}

void ARTuTuLeAirPlaneManager::onDestroy() {
    // Leaves Instance alone when another manager has since taken it.
    if (Instance.get() == this) Instance.reset();
}

void ARTuTuLeAirPlaneManager::Init() { modelManager = addDisplayModel<ARTuTuLeAirPlaneModel>(); }

void ARTuTuLeAirPlaneManager::initTables() { ARTuTuLeAirPlaneTableData::Instance().initTableData(); }

bool ARTuTuLeAirPlaneManager::ownsTarget(const std::string& targetKey) const {
    return ARTuTuLeAirPlaneTableData::Instance().row(targetKey) != nullptr;
}

}  // namespace Com::Ostrel::App
