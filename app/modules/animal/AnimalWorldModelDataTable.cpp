/*
 * Describes a placement row to the type registry and converts its two vector columns between cell
 * text and glm vectors. The registry reaches those columns through the modelpos and modelangle
 * accessors, while the other columns bind straight to their fields.
 */
#include "app/modules/animal/AnimalWorldModelDataTable.h"

#include <fmt/format.h>

#include "clientframe/table/TableResourcesHandler.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

namespace {
// The text has the comma form that the setters parse: (0.5, 2.5, -1.5) gives "0.5,2.5,-1.5".
std::string vectorText(const glm::vec3& v) { return fmt::format("{},{},{}", v.x, v.y, v.z); }
}  // namespace

std::string AnimalWorldModelDataTable::modelpos() const { return vectorText(modelPos); }
void AnimalWorldModelDataTable::modelpos(std::string cell) {
    modelPos = OstrelClientFrame::TableResourcesHandler::StringToVector3(cell);
}
std::string AnimalWorldModelDataTable::modelangle() const { return vectorText(modelAngle); }
void AnimalWorldModelDataTable::modelangle(std::string cell) {
    modelAngle = OstrelClientFrame::TableResourcesHandler::StringToVector3(cell);
}

void AnimalWorldModelDataTable::registerRecord() {
    using Self = AnimalWorldModelDataTable;
    // Getter and setter share one name, so the casts are needed to choose the overload; without
    // them the member pointers are ambiguous.
    engine::TypeRegistry::instance()
        .record<Self>("AnimalWorldModelDataTable")
        .field("id", &Self::id)
        .field("targetid", &Self::targetid)
        .property("modelpos", static_cast<std::string (Self::*)() const>(&Self::modelpos),
                  static_cast<void (Self::*)(std::string)>(&Self::modelpos))
        .field("modelscale", &Self::modelscale)
        .property("modelangle", static_cast<std::string (Self::*)() const>(&Self::modelangle),
                  static_cast<void (Self::*)(std::string)>(&Self::modelangle));
}

}  // namespace Com::Ostrel::App
