#pragma once
// A row of an animal card's placement table (tables whose names begin with
// "animalworldmodeldata_"), keyed by "id", the id of the card's display row: the placement
// columns every line reads alike (ModelPlacementTable). The model root's first child takes
// the row's scale.
#include "app/modules/base/ModelPlacementTable.h"

namespace Com::Ostrel::App {

class AnimalWorldModelDataTable : public ModelPlacementTable {
public:
    static void registerRecord() { registerPlacementRecord<AnimalWorldModelDataTable>("AnimalWorldModelDataTable"); }
};

}  // namespace Com::Ostrel::App
