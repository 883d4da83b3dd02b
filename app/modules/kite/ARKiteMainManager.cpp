/*
 * Fills in the kite-specific steps of the shared module manager by handing table work to
 * ARKiteTableData and window work to ARKiteUIManager.
 */
#include "app/modules/kite/ARKiteMainManager.h"

#include "app/modules/kite/ARKiteTableData.h"
#include "app/modules/kite/ARKiteUIManager.h"
#include "engine/core/Log.h"

namespace Com::Ostrel::App {

void ARKiteMainManager::InitList() { displayKiteModel = addDisplayModel<DisplayKiteModel>(); }

void ARKiteMainManager::loadTables() { ARKiteTableData::Instance().initTableData(); }

bool ARKiteMainManager::ownsTarget(const std::string& targetKey) const {
    // Ownership rests on the table alone, so a key without a row is not the module's.
    return ARKiteTableData::Instance().row(targetKey) != nullptr;
}

void ARKiteMainManager::onTargetAccepted(const std::string& targetKey) {
    engine::Log::Info("风筝：识别到 " + targetKey + " 识别图");
}

// The key is ignored because every kite opens the same window.
void ARKiteMainManager::openWindow(const std::string&) { ARKiteUIManager::Open(); }

void ARKiteMainManager::closeWindow() { ARKiteUIManager::Close(); }

void ARKiteMainManager::onDetachedLost(const std::string&) { engine::Log::Info("Kite isDivorceding is ture"); }

}  // namespace Com::Ostrel::App
