/*
 * Answers questions about one bones row by looking it up by id on each call, so a changed row
 * shows at the next read. The text properties share one helper, and the narrations come from the
 * voice table's static index under the same id.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox1Data.h"

#include "app/modules/dinosaur/DinosaurTableData.h"

namespace Com::Ostrel::App {

std::shared_ptr<DisplayDinosaurBox1Table> DisplayDinosaurBox1Data::box1Table() const {
    return DinosaurTableData::Instance().box1Row(id);
}

// Takes the column as a pointer to member: image() passes &DisplayDinosaurBox1Table::image and
// gets a copy of that string, or an empty one without a row.
std::string DisplayDinosaurBox1Data::text(std::string DisplayDinosaurBox1Table::*member) const {
    const auto row = box1Table();
    return row ? (*row).*member : std::string();
}

std::string DisplayDinosaurBox1Data::name() const { return text(&DisplayDinosaurBox1Table::name); }
std::string DisplayDinosaurBox1Data::modelname() const { return text(&DisplayDinosaurBox1Table::modelname); }
std::string DisplayDinosaurBox1Data::bonesname() const { return text(&DisplayDinosaurBox1Table::bonesname); }
std::string DisplayDinosaurBox1Data::image() const { return text(&DisplayDinosaurBox1Table::image); }
std::string DisplayDinosaurBox1Data::introtxt() const { return text(&DisplayDinosaurBox1Table::introtxt); }
std::string DisplayDinosaurBox1Data::soundname() const { return text(&DisplayDinosaurBox1Table::soundname); }

std::int32_t DisplayDinosaurBox1Data::type() const {
    const auto row = box1Table();
    // A missing row reads as 0, which DisplayDinosaur treats as the first layout.
    return row ? row->type : 0;
}

engine::OrderedMap<std::string, glm::vec3> DisplayDinosaurBox1Data::triggerPoints() const {
    const auto row = box1Table();
    return row ? row->TriggerPoints : engine::OrderedMap<std::string, glm::vec3>{};
}

const engine::OrderedMap<std::string, DisplayDinosaurVoiceTable>* DisplayDinosaurBox1Data::voiceTables() const {
    return DisplayDinosaurVoiceTable::BinderTables.get(id);
}

// Two lookups, by id and then by point name; either may fail and give nullptr. The result points
// into the stored row, so it must not be kept beyond that row's life.
const engine::OrderedMap<std::string, std::string>* DisplayDinosaurBox1Data::GetPointData(const std::string& pos) const {
    const auto* voices = voiceTables();
    const DisplayDinosaurVoiceTable* row = voices ? voices->get(pos) : nullptr;
    return row ? &row->stringParamDic : nullptr;
}

}  // namespace Com::Ostrel::App
