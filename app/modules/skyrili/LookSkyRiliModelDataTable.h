#pragma once
// A row of a sky-calendar page's placement table (tables whose names begin with
// "lookskyrilimodeldata_"), keyed by "id", the id of the page's display row: the placement
// columns every line reads alike (ModelPlacementTable). The model root's child "model" takes
// the row's scale.
#include "app/modules/base/ModelPlacementTable.h"

namespace Com::Ostrel::App {

class LookSkyRiliModelDataTable : public ModelPlacementTable {
public:
    static void registerRecord() { registerPlacementRecord<LookSkyRiliModelDataTable>("LookSkyRiliModelDataTable"); }
};

}  // namespace Com::Ostrel::App
