#pragma once
// A row of the mouse pad's placement table "AerospaceMousemodeldata", keyed by "id", the id of
// the picture's display row: the placement columns every line reads alike
// (ModelPlacementTable). The model root's first child takes the row's scale.
#include "app/modules/base/ModelPlacementTable.h"

namespace Com::Ostrel::App {

class AerospaceMouseModelDataTable : public ModelPlacementTable {
public:
    static void registerRecord() { registerPlacementRecord<AerospaceMouseModelDataTable>("AerospaceMouseModelDataTable"); }
};

}  // namespace Com::Ostrel::App
