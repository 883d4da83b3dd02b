/*
 * Tells the type registry the fixed columns of a bones row and turns the row's free-text columns
 * into trigger points.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox1Table.h"

#include "app/modules/dinosaur/DinosaurTableRows.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

// stringParamDic must be filled beforehand; the result replaces the earlier points instead of
// adding to them.
void DisplayDinosaurBox1Table::initData() { TriggerPoints = vectorCells(stringParamDic); }

void DisplayDinosaurBox1Table::registerRecord() {
    using Self = DisplayDinosaurBox1Table;
    engine::TypeRegistry::instance()
        .record<Self>("DisplayDinosaurBox1Table")
        .field("id", &Self::id)
        .field("name", &Self::name)
        .field("modelname", &Self::modelname)
        .field("bonesname", &Self::bonesname)
        .field("image", &Self::image)
        .field("introtxt", &Self::introtxt)
        .field("soundname", &Self::soundname)
        .field("type", &Self::type);
}

}  // namespace Com::Ostrel::App
