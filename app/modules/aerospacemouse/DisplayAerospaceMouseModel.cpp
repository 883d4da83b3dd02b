/*
 * Chooses, places and shows the model of a mouse pad picture. GetModelName stores the picture's
 * two rows in members, and RestoreTrackerModelRelative, which is given no tracker name, reads the
 * placement row from there, so the name must be resolved before the model is placed. Opening and
 * closing go through the base first and then refresh the scan overlay.
 */
#include "app/modules/aerospacemouse/DisplayAerospaceMouseModel.h"

#include "app/modules/aerospacemouse/AerospaceMouseTableData.h"
#include "app/modules/base/ModelPlacementTable.h"
#include "app/windows/UIScan.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

using WebARLogicFrame::DisplayARTrackerModel;

std::string DisplayAerospaceMouseModel::GetModelName(const std::string& trackerName) {
    const AerospaceMouseTableData& tables = AerospaceMouseTableData::Instance();
    displayAerospaceMouseDataTable = tables.displayRow(trackerName);
    // Without a display row the placement lookup still runs, with id 0, and the returned model
    // name is empty.
    const std::int32_t id = displayAerospaceMouseDataTable ? displayAerospaceMouseDataTable->id : 0;
    aerospaceMouseModelDataTable = placementRow(tables.modelRow(id), "mouse pad picture", trackerName, id);
    return displayAerospaceMouseDataTable ? displayAerospaceMouseDataTable->modelname : std::string();
}

void DisplayAerospaceMouseModel::RestoreTrackerModelRelative(engine::Transform& trackerMode, engine::Transform* parent) {
    PlaceModel(*this, trackerMode, parent, aerospaceMouseModelDataTable.get(), trackerMode.getChild(0));
}

bool DisplayAerospaceMouseModel::OpenTrackerModel(const std::string& trackerName, OstrelClientFrame::GameNode* parent) {
    // A failed opening returns before the refresh, so this method leaves the overlay as it was.
    if (!DisplayARTrackerModel::OpenTrackerModel(trackerName, parent)) return false;
    UIScan::FreshList(false, false);
    return true;
}

void DisplayAerospaceMouseModel::CloseTrackerModel(const std::string& trackerName) {
    DisplayARTrackerModel::CloseTrackerModel(trackerName);
    UIScan::FreshList(true, false);
}

}  // namespace Com::Ostrel::App
