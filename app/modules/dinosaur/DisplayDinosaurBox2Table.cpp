/*
 * Registers the typed columns of a living row and derives its placement vectors from the free-text
 * ones.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2Table.h"

#include "app/modules/dinosaur/DinosaurTableRows.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

// Needs stringParamDic filled first; the assignment replaces the whole map, so running it again
// leaves no old entries.
void DisplayDinosaurBox2Table::initData() { modelTransformInfo = vectorCells(stringParamDic); }

void DisplayDinosaurBox2Table::registerRecord() {
    using Self = DisplayDinosaurBox2Table;
    engine::TypeRegistry::instance()
        .record<Self>("DisplayDinosaurBox2Table")
        .field("id", &Self::id)
        .field("name", &Self::name)
        .field("modelname", &Self::modelname)
        .field("landname", &Self::landname)
        .field("controllername", &Self::controllername)
        .field("introtxt", &Self::introtxt)
        .field("soundname", &Self::soundname);
}

}  // namespace Com::Ostrel::App
