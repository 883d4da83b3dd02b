/*
 * Fills in the module base's hooks for the calendar, passing table loading, the ownership test and
 * the window calls on to the calendar's own classes.
 */
#include "app/modules/skyrili/LookSkyRiliManager.h"

#include "app/modules/skyrili/DisplayLookSkyRiliModel.h"
#include "app/modules/skyrili/LookSkyRiliTableData.h"
#include "app/modules/skyrili/UILookSkyRiliManager.h"

namespace Com::Ostrel::App {

void LookSkyRiliManager::InitList() { displayARTrackerModel = addDisplayModel<DisplayLookSkyRiliModel>(); }

void LookSkyRiliManager::loadTables() { LookSkyRiliTableData::Instance().initTableData(); }

// The answer depends on loadTables having run; before that there are no rows to find.
bool LookSkyRiliManager::ownsTarget(const std::string& targetKey) const {
    return LookSkyRiliTableData::Instance().displayRow(targetKey) != nullptr;
}

void LookSkyRiliManager::openWindow(const std::string&) { UILookSkyRiliManager::Open(); }

void LookSkyRiliManager::closeWindow() { UILookSkyRiliManager::Close(); }

}  // namespace Com::Ostrel::App
