#include "app/modules/base/ModelPlacementTable.h"

#include "engine/core/Transform.h"

namespace Com::Ostrel::App {

void PlaceModel(engine::Transform& root, engine::Transform* parent, const glm::vec3& position, const glm::vec3& angles,
                float scale, engine::Transform* scaled) {
    const glm::vec3 kept = root.localScale();
    root.setParent(parent, false);
    root.localScale(kept);
    root.localPosition(position);
    root.localEulerAngles(angles);
    if (scaled) scaled->localScale(glm::vec3(scale));
}

}  // namespace Com::Ostrel::App
