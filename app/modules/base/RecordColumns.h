#pragma once
// Columns of table records that are read through a setter rather than assigned: a vector
// column ("x,y" or "x,y,z", parsed with TableResourcesHandler::StringToVector3) written into a
// glm::vec3 member, and read back as "x,y,z".
#include <fmt/format.h>
#include <glm/vec3.hpp>

#include <string>

#include "clientframe/table/TableResourcesHandler.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

template <class T>
engine::ClassBuilder<T>& vectorColumn(engine::ClassBuilder<T>& builder, std::string column, glm::vec3 T::*member) {
    return builder.property(
        std::move(column),
        [member](const T* row) {
            const glm::vec3& v = row->*member;
            return fmt::format("{},{},{}", v.x, v.y, v.z);
        },
        [member](T* row, std::string cell) { row->*member = OstrelClientFrame::TableResourcesHandler::StringToVector3(cell); });
}

}  // namespace Com::Ostrel::App
