/*
 * Ties the column names of the season table to the members of the row type, with the scalar
 * columns as plain fields and the two vectors through vectorColumn. A column name changed here no
 * longer matches the table, and its member is then not filled from it.
 */
#include "app/modules/season/SeasonInfoTable.h"

#include "app/modules/base/RecordColumns.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void SeasonInfoTable::registerRecord() {
    using Self = SeasonInfoTable;
    auto builder = engine::TypeRegistry::instance().record<Self>("SeasonInfoTable");
    builder.field("id", &Self::id)
        .field("moduleid", &Self::moduleid)
        .field("index", &Self::index)
        .field("name", &Self::name)
        .field("info", &Self::info)
        .field("modelprefabname", &Self::modelprefabname)
        .field("uiprefabname", &Self::uiprefabname)
        .field("contentuinamea", &Self::contentuinamea)
        .field("audioa", &Self::audioa)
        .field("contentuinameb", &Self::contentuinameb)
        .field("audiob", &Self::audiob)
        .field("poemuiname", &Self::poemuiname)
        .field("modelworldscale", &Self::modelworldscale);
    // The column names differ from the members: "modelworldpos" fills modelPos. The scale is a
    // single float, so it is registered above as a plain field.
    vectorColumn(builder, "modelworldpos", &Self::modelPos);
    vectorColumn(builder, "modelworldangle", &Self::modelAngle);
}

}  // namespace Com::Ostrel::App
