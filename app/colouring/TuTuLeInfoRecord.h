#pragma once
// What the rows of the three colouring tables share ("tutule_ airplane", "tutule_dinosaur",
// "tutule_ocean"; keyed by the text column "name", the catalog target name of a page): the
// page's model template, its display name, its placement (read, not used: the model keeps its
// template's pose), its tappable parts and its narration. Each table's record adds its coloured
// parts and lists its columns in its own fieldarr.
//
// Part lists hold scene object names separated by ","; every piece counts, an empty one too
// (PartNames).
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/modules/base/RecordColumns.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

class TuTuLeInfoRecord {
public:
    std::int32_t id = 0;
    std::string name;
    std::string model_prefab_name;
    std::string chineseName;
    glm::vec3 modelpos{0.0f};
    glm::vec3 modelrotation{0.0f};
    glm::vec3 modelscale{1.0f};
    std::string bodys;
    std::string introductionClip;

    // The pieces of a part list, empty ones kept.
    static std::vector<std::string> PartNames(std::string_view list);

protected:
    // Registers record class Self (a TuTuLeInfoRecord) under `className` with the shared columns.
    template <class Self>
    static engine::ClassBuilder<Self> registerShared(const std::string& className) {
        using R = TuTuLeInfoRecord;
        using Vector = glm::vec3 Self::*;
        auto b = engine::TypeRegistry::instance().record<Self>(className);
        b.template field<std::int32_t>("id", &R::id)
            .template field<std::string>("name", &R::name)
            .template field<std::string>("model_prefab_name", &R::model_prefab_name)
            .template field<std::string>("chineseName", &R::chineseName);
        // The three vector columns, parsed as "x,y" or "x,y,z".
        vectorColumn(b, "model_pos", static_cast<Vector>(&R::modelpos));
        vectorColumn(b, "model_rotation", static_cast<Vector>(&R::modelrotation));
        vectorColumn(b, "model_scale", static_cast<Vector>(&R::modelscale));
        b.template field<std::string>("bodys", &R::bodys).template field<std::string>("introductionClip", &R::introductionClip);
        return b;
    }
};

}  // namespace Com::Ostrel::App
