/*
 * Supplies the module base with the animal cards' table lookup, display model and window.
 */
#include "app/modules/animal/AnimalManager.h"

#include "app/modules/animal/AnimalTableData.h"
#include "app/modules/animal/DisplayAnimalModel.h"
#include "app/modules/animal/UIAnimalManager.h"

namespace Com::Ostrel::App {

void AnimalManager::InitList() { displayARTrackerModel = addDisplayModel<DisplayAnimalModel>(); }

void AnimalManager::loadTables() { AnimalTableData::Instance().initTableData(); }

bool AnimalManager::ownsTarget(const std::string& targetKey) const {
    return AnimalTableData::Instance().displayRow(targetKey) != nullptr;
}

// The key is not passed on: DisplayAnimalModel::OpenTrackerModel gives the window its card's data
// once the model is open.
void AnimalManager::openWindow(const std::string&) { UIAnimalManager::Open(); }

void AnimalManager::closeWindow() { UIAnimalManager::Close(); }

}  // namespace Com::Ostrel::App
