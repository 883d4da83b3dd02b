#include "app/colouring/TuTuLeInfoRecord.h"

#include <fmt/format.h>

#include "clientframe/table/TableResourcesHandler.h"

namespace Com::Ostrel::App {

namespace {

std::string vectorText(const glm::vec3& v) { return fmt::format("{},{},{}", v.x, v.y, v.z); }
glm::vec3 vectorOf(const std::string& cell) { return OstrelClientFrame::TableResourcesHandler::StringToVector3(cell); }

}  // namespace

std::string TuTuLeInfoRecord::model_pos() const { return vectorText(modelpos); }
void TuTuLeInfoRecord::model_pos(std::string cell) { modelpos = vectorOf(cell); }
std::string TuTuLeInfoRecord::model_rotation() const { return vectorText(modelrotation); }
void TuTuLeInfoRecord::model_rotation(std::string cell) { modelrotation = vectorOf(cell); }
std::string TuTuLeInfoRecord::model_scale() const { return vectorText(modelscale); }
void TuTuLeInfoRecord::model_scale(std::string cell) { modelscale = vectorOf(cell); }

std::vector<std::string> TuTuLeInfoRecord::PartNames(std::string_view list) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t comma = list.find(',');
        pieces.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return pieces;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace Com::Ostrel::App
