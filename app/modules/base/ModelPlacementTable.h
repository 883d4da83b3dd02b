#pragma once
// The placement row several product lines share (columns "id", "targetid", "modelpos",
// "modelscale", "modelangle"), keyed by "id", the id of the target's display row, and the one
// way a display model places its model from such values.
//
// A line's placement record derives from ModelPlacementTable and registers itself with
// registerPlacementRecord<Self>("ItsName"): the class keeps its own name in the tables' field
// registry while the columns are read the same way for every line.
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/base/RecordColumns.h"
#include "engine/core/TypeRegistry.h"
#include "logicframe/tracker/DisplayARTrackerModel.h"

namespace engine {
class Transform;
}

namespace Com::Ostrel::App {

class ModelPlacementTable {
public:
    inline static std::vector<std::string> fieldarr{"id", "targetid", "modelpos", "modelscale", "modelangle"};
    std::int32_t id = 0;
    // Read with the row, used by nothing.
    std::int32_t targetid = 0;
    // Local position of the model root (column "modelpos", "x,y" or "x,y,z").
    glm::vec3 modelPos{0.0f};
    // Uniform local scale of the node below the root that the line scales.
    float modelscale = 1.0f;
    // Euler angles of the model root in degrees (column "modelangle").
    glm::vec3 modelAngle{0.0f};
};

// Registers the placement columns of record class T (derived from ModelPlacementTable).
template <class T>
void registerPlacementRecord(const std::string& name) {
    static_assert(std::is_base_of_v<ModelPlacementTable, T>);
    auto builder = engine::TypeRegistry::instance().record<T>(name);
    builder.field("id", static_cast<std::int32_t T::*>(&ModelPlacementTable::id))
        .field("targetid", static_cast<std::int32_t T::*>(&ModelPlacementTable::targetid))
        .field("modelscale", static_cast<float T::*>(&ModelPlacementTable::modelscale));
    vectorColumn(builder, "modelpos", static_cast<glm::vec3 T::*>(&ModelPlacementTable::modelPos));
    vectorColumn(builder, "modelangle", static_cast<glm::vec3 T::*>(&ModelPlacementTable::modelAngle));
}

// Places a model root: attached under `parent` (the scene root when none) keeping its local
// scale, at `position` with the Euler angles `angles` (degrees); `scaled` (a node below the
// root, or none) takes `scale` on all three axes.
void PlaceModel(engine::Transform& root, engine::Transform* parent, const glm::vec3& position, const glm::vec3& angles,
                float scale, engine::Transform* scaled);
// The same from a placement row; without one the root is placed as the display model's base
// places it (under the parent, keeping the pose its template gave it).
void PlaceModel(WebARLogicFrame::DisplayARTrackerModel& display, engine::Transform& root, engine::Transform* parent,
                const ModelPlacementTable* row, engine::Transform* scaled);
// Logs that a product has no placement row (see placementRow).
void warnWithoutPlacement(const std::string& product, const std::string& targetName, std::int32_t id);
// The placement row found for a product (passed through), with a warning when there is none:
// "The <product> "<target>" has no placement row <id>: its model keeps the pose of its template".
template <class Row>
std::shared_ptr<Row> placementRow(std::shared_ptr<Row> row, const std::string& product, const std::string& targetName,
                                  std::int32_t id) {
    if (!row) warnWithoutPlacement(product, targetName, id);
    return row;
}

}  // namespace Com::Ostrel::App
