/*
 * Places a model root under a parent, either from explicit values or from a table row, and falls
 * back to the base display's placement when the row is null.
 */
#include "app/modules/base/ModelPlacementTable.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

void PlaceModel(engine::Transform& root, engine::Transform* parent, const glm::vec3& position, const glm::vec3& angles,
                float scale, engine::Transform* scaled) {
    // Read before the parent changes and written back after, so the root keeps its template's
    // local scale. The table's scale goes to the scaled node instead: 0.5 gives it (0.5, 0.5,
    // 0.5).
    const glm::vec3 kept = root.localScale();
    root.setParent(parent, false);
    root.localScale(kept);
    root.localPosition(position);
    root.localEulerAngles(angles);
    if (scaled) scaled->localScale(glm::vec3(scale));
}

void PlaceModel(WebARLogicFrame::DisplayARTrackerModel& display, engine::Transform& root, engine::Transform* parent,
                const ModelPlacementTable* row, engine::Transform* scaled) {
    if (!row) {
        // The qualified name bypasses virtual dispatch, so an override that itself calls
        // PlaceModel does not recurse.
        display.WebARLogicFrame::DisplayARTrackerModel::RestoreTrackerModelRelative(root, parent);
        return;
    }
    PlaceModel(root, parent, row->modelPos, row->modelAngle, row->modelscale, scaled);
}

void warnWithoutPlacement(const std::string& product, const std::string& targetName, std::int32_t id) {
    engine::Log::Warning("The {0} \"{1}\" has no placement row {2}: its model keeps the pose of its template", product, targetName,
                         id);
}

}  // namespace Com::Ostrel::App
