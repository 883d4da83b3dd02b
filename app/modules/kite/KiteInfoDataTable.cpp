/*
 * Ties the column names of the kite table to the members of the row type. Text and number columns
 * are registered as plain fields, the three-part ones through vectorColumn on the same builder.
 */
#include "app/modules/kite/KiteInfoDataTable.h"

#include "app/modules/base/RecordColumns.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void KiteInfoDataTable::registerRecord() {
    using Self = KiteInfoDataTable;
    auto builder = engine::TypeRegistry::instance().record<Self>("KiteInfoDataTable");
    builder.field("id", &Self::id)
        .field("name", &Self::name)
        .field("model_prefab_name", &Self::model_prefab_name)
        .field("content_sprite_atlas_name", &Self::content_sprite_atlas_name)
        .field("content_image_name", &Self::content_image_name)
        .field("audio_name", &Self::audio_name)
        .field("target_name", &Self::target_name)
        .field("animation_name", &Self::animation_name);
    // Column and member names differ here: "model_pos" fills modelpos. The string has to match the
    // table, while the member can be renamed freely.
    vectorColumn(builder, "model_pos", &Self::modelpos);
    vectorColumn(builder, "model_rotation", &Self::modelrotation);
    vectorColumn(builder, "model_scale", &Self::modelscale);
    vectorColumn(builder, "content_pos", &Self::contentpos);
}

}  // namespace Com::Ostrel::App
