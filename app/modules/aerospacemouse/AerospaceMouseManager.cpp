/*
 * Connects the module base to the mouse pad's own parts: the shared table set decides which
 * pictures belong to the module, and the display model added to this object shows them.
 */
#include "app/modules/aerospacemouse/AerospaceMouseManager.h"

#include "app/modules/aerospacemouse/AerospaceMouseTableData.h"
#include "app/modules/aerospacemouse/DisplayAerospaceMouseModel.h"

namespace Com::Ostrel::App {

void AerospaceMouseManager::InitList() { displayARTrackerModel = addDisplayModel<DisplayAerospaceMouseModel>(); }

void AerospaceMouseManager::loadTables() { AerospaceMouseTableData::Instance().initTableData(); }

bool AerospaceMouseManager::ownsTarget(const std::string& targetKey) const {
    return AerospaceMouseTableData::Instance().displayRow(targetKey) != nullptr;
}

}  // namespace Com::Ostrel::App
