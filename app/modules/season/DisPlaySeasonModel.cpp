/*
 * Connects a season card's row to its model and its window. GetModelName stores the card that the
 * placement later reads, while the window shows the card it was itself given through
 * UISeasonManager::Open, so that call has to come before OpenTrackerModel.
 */
#include "app/modules/season/DisPlaySeasonModel.h"

#include "app/modules/base/ModelPlacementTable.h"
#include "app/modules/season/UISeasonManager.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::DisplayARTrackerModel;

std::string DisPlaySeasonModel::GetModelName(const std::string& trackerName) {
    seasoninfo = SeasonInfo::GetNowSeasonInfo(trackerName);
    return seasoninfo ? seasoninfo->modelprefabname() : std::string();
}

void DisPlaySeasonModel::RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) {
    // Without a row the view would read a zero pose and a scale of 1, so the base placement is
    // used instead.
    if (!seasoninfo || !seasoninfo->table()) {
        DisplayARTrackerModel::RestoreTrackerModelRelative(trackerMode, parent);
        return;
    }
    PlaceModel(trackerMode, parent, seasoninfo->modelPos(), seasoninfo->modelAngle(), seasoninfo->modelworldscale(),
               trackerMode.getChild(0));
}

bool DisPlaySeasonModel::OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) {
    if (!DisplayARTrackerModel::OpenTrackerModel(trackerName, parent)) return false;
    if (UISeasonManager* window = UISeasonManager::Instance.get()) window->FreshScan(false);
    return true;
}

void DisPlaySeasonModel::CloseTrackerModel(const std::string& trackerName) {
    DisplayARTrackerModel::CloseTrackerModel(trackerName);
    // Comes before Close because it stops the narration; the window's onDisable only cancels the
    // pending change and hides the poem.
    if (UISeasonManager* window = UISeasonManager::Instance.get()) window->FreshScan(true);
    UISeasonManager::Close();
}

}  // namespace Com::Ostrel::App
