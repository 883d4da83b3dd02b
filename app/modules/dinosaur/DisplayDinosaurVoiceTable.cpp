/*
 * Files each voice row under its bones row and trigger point as it loads, and registers the row's
 * three typed columns by name so that a loader can fill them.
 */
#include "app/modules/dinosaur/DisplayDinosaurVoiceTable.h"

#include "app/modules/dinosaur/DinosaurTableRows.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void DisplayDinosaurVoiceTable::initData() { fileBinderRow(BinderTables, *this, pos, "目标：{0}，检测到重复的pos字段：{1}"); }

void DisplayDinosaurVoiceTable::registerRecord() {
    using Self = DisplayDinosaurVoiceTable;
    engine::TypeRegistry::instance()
        .record<Self>("DisplayDinosaurVoiceTable")
        .field("id", &Self::id)
        .field("targetid", &Self::targetid)
        .field("pos", &Self::pos);
}

}  // namespace Com::Ostrel::App
