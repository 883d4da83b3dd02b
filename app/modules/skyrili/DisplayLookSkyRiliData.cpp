/*
 * Reads a row's cells by name, looking the row up again on each call and giving 0, false or an
 * empty string when it is gone. Text cells read through cell() are also expanded by CheckString.
 */
#include "app/modules/skyrili/DisplayLookSkyRiliData.h"

#include "app/modules/skyrili/LookSkyRiliTableData.h"

namespace Com::Ostrel::App {

std::shared_ptr<DisplayLookSkyRiliDataTable> DisplayLookSkyRiliData::displayLookSkyRiliDataTable() const {
    return LookSkyRiliTableData::Instance().displayRow(name);
}

std::int32_t DisplayLookSkyRiliData::id() const {
    auto row = displayLookSkyRiliDataTable();
    return row ? row->id : 0;
}

bool DisplayLookSkyRiliData::isInteract() const {
    auto row = displayLookSkyRiliDataTable();
    return row && row->isInteract;
}

std::string DisplayLookSkyRiliData::tname() const {
    auto row = displayLookSkyRiliDataTable();
    return row ? row->tname : std::string();
}

std::string DisplayLookSkyRiliData::CheckString(const std::string& value) const {
    if (value.empty()) return {};
    // A leading underscore marks a suffix: with tname "moon", "_icon" becomes "moon_icon", while
    // "icon" stays as it is. tname itself is read unexpanded, so this cannot recurse.
    if (value.front() == '_') return tname() + value;
    return value;
}

std::string DisplayLookSkyRiliData::cell(std::string DisplayLookSkyRiliDataTable::*member) const {
    auto row = displayLookSkyRiliDataTable();
    return row ? CheckString((*row).*member) : std::string();
}

}  // namespace Com::Ostrel::App
