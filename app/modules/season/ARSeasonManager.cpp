/*
 * Supplies the season-specific steps that the module base calls on: loading the table, starting
 * the tracker, deciding which targets belong here and opening or closing the window. The steps
 * depend on each other, since moduleReady builds the card registries from the rows that
 * prepareModule loaded, and ownsTarget answers from those registries.
 */
#include "app/modules/season/ARSeasonManager.h"

#include "app/frame/MainLogicManager.h"
#include "app/modules/season/DisPlaySeasonModel.h"
#include "app/modules/season/SeasonInfo.h"
#include "app/modules/season/SeasonTableData.h"
#include "app/modules/season/UISeasonManager.h"
#include "logicframe/catalog/AppData.h"

namespace Com::Ostrel::App {

void ARSeasonManager::InitList() { displayARTrackerModel = addDisplayModel<DisPlaySeasonModel>(); }

bool ARSeasonManager::prepareModule() {
    if (MainLogicManager* main = MainLogicManager::instance.get()) ostrelARCamera = main->ostrelARCamera;
    SeasonTableData::Instance().initTableData();
    return true;
}

void ARSeasonManager::moduleReady() {
    if (ostrelARTracker) ostrelARTracker->StartARTracker(ostrelARCamera.get());
    SeasonInfo::InitSeasonInfo();
}

bool ARSeasonManager::ignoresFound() const { return WebARLogicFrame::AppData::isTracking; }

bool ARSeasonManager::ownsTarget(const std::string& targetKey) const {
    // Only names are asked here, so a card left out of the name registry as a duplicate cannot
    // claim a target.
    return SeasonInfo::SeasonInfoDicForName.contains(targetKey);
}

void ARSeasonManager::openWindow(const std::string& targetKey) {
    UISeasonManager::Open(SeasonInfo::GetNowSeasonInfo(targetKey));
}

void ARSeasonManager::closeWindow() { UISeasonManager::Close(); }

}  // namespace Com::Ostrel::App
