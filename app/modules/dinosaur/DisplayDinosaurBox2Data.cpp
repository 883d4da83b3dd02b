/*
 * Answers questions about one living row by looking it up by id at the time of the call. The row's
 * own columns come from DinosaurTableData, its buttons from the static BinderTables, where the
 * same id is the outer key. A failed lookup falls through as null and ends as an empty value, so
 * callers need no check before reading a text.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2Data.h"

#include "app/modules/dinosaur/DinosaurTableData.h"

namespace Com::Ostrel::App {

std::shared_ptr<DisplayDinosaurBox2Table> DisplayDinosaurBox2Data::box2Table() const {
    return DinosaurTableData::Instance().box2Row(id);
}

std::string DisplayDinosaurBox2Data::text(std::string DisplayDinosaurBox2Table::*member) const {
    // The local shared_ptr keeps the row alive while its column is copied out.
    const auto row = box2Table();
    // The member pointer picks the column, so the text getters below share this one null check.
    return row ? (*row).*member : std::string();
}

std::string DisplayDinosaurBox2Data::name() const { return text(&DisplayDinosaurBox2Table::name); }
std::string DisplayDinosaurBox2Data::modelname() const { return text(&DisplayDinosaurBox2Table::modelname); }
std::string DisplayDinosaurBox2Data::landname() const { return text(&DisplayDinosaurBox2Table::landname); }
std::string DisplayDinosaurBox2Data::controllername() const { return text(&DisplayDinosaurBox2Table::controllername); }
std::string DisplayDinosaurBox2Data::introtxt() const { return text(&DisplayDinosaurBox2Table::introtxt); }
std::string DisplayDinosaurBox2Data::soundname() const { return text(&DisplayDinosaurBox2Table::soundname); }

engine::OrderedMap<std::string, glm::vec3> DisplayDinosaurBox2Data::modelTransInfo() const {
    const auto row = box2Table();
    return row ? row->modelTransformInfo : engine::OrderedMap<std::string, glm::vec3>{};
}

const engine::OrderedMap<std::string, DisplayDinosaurBox2ButtonTable>* DisplayDinosaurBox2Data::buttonTable() const {
    // Points into the static table: BeginInit clears it, so the pointer must not be kept across a
    // reload.
    return DisplayDinosaurBox2ButtonTable::BinderTables.get(id);
}

const engine::OrderedMap<std::string, std::string>* DisplayDinosaurBox2Data::GetButtonData(const std::string& buttontype) const {
    const auto* buttons = buttonTable();
    // Two lookups, box and then button; either may miss. The result points into the filed row and
    // has the lifetime of buttonTable's.
    const DisplayDinosaurBox2ButtonTable* row = buttons ? buttons->get(buttontype) : nullptr;
    return row ? &row->stringParamDic : nullptr;
}

std::string DisplayDinosaurBox2Data::buttonText(const std::string& buttontype, const std::string& column) const {
    const auto* data = GetButtonData(buttontype);
    const std::string* value = data ? data->get(column) : nullptr;
    // A missing box, button or column gives the same empty string as an empty cell, so the caller
    // cannot tell them apart.
    return value ? *value : std::string();
}

std::string DisplayDinosaurBox2Data::GetButtonTextName(const std::string& buttontype) const {
    return buttonText(buttontype, "textname");
}

std::string DisplayDinosaurBox2Data::GetButtonTypeName(const std::string& buttontype) const {
    return buttonText(buttontype, "typename");
}

}  // namespace Com::Ostrel::App
