/*
 * Resolves a card's cells on demand: each getter looks the row up by name in AnimalTableData and
 * expands a suffix cell against tname. As no row is kept here, a view made before the tables are
 * built gives values once they are.
 */
#include "app/modules/animal/DisplayAnimalWorldData.h"

#include "app/modules/animal/AnimalTableData.h"

namespace Com::Ostrel::App {

std::shared_ptr<DisplayAnimalWorldDataTable> DisplayAnimalWorldData::displayAnimalWorldDataTable() const {
    return AnimalTableData::Instance().displayRow(name);
}

std::int32_t DisplayAnimalWorldData::id() const {
    auto row = displayAnimalWorldDataTable();
    return row ? row->id : 0;
}

std::string DisplayAnimalWorldData::tname() const {
    auto row = displayAnimalWorldDataTable();
    return row ? row->tname : std::string();
}

// The empty test must come first, since front() needs at least one character. With tname "frog",
// "_bionic" gives "frog_bionic", "_" gives "frog" and "bionic" stays as it is.
std::string DisplayAnimalWorldData::CheckString(const std::string& value) const {
    if (!value.empty() && value.front() == '_') return tname() + value;
    return value;
}

// The member pointer picks the column, so the getters below share one missing-row check.
std::string DisplayAnimalWorldData::cell(std::string DisplayAnimalWorldDataTable::*member) const {
    auto row = displayAnimalWorldDataTable();
    return row ? CheckString((*row).*member) : std::string();
}

std::string DisplayAnimalWorldData::modelname() const { return cell(&DisplayAnimalWorldDataTable::modelname); }
std::string DisplayAnimalWorldData::titleicon() const { return cell(&DisplayAnimalWorldDataTable::titleicon); }
std::string DisplayAnimalWorldData::bionicicon() const { return cell(&DisplayAnimalWorldDataTable::bionicicon); }
std::string DisplayAnimalWorldData::titlesound() const { return cell(&DisplayAnimalWorldDataTable::titlesound); }
std::string DisplayAnimalWorldData::bionicsound() const { return cell(&DisplayAnimalWorldDataTable::bionicsound); }
std::string DisplayAnimalWorldData::callsound() const { return cell(&DisplayAnimalWorldDataTable::callsound); }

}  // namespace Com::Ostrel::App
