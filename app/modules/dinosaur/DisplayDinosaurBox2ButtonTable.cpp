/*
 * Files each loaded button row in BinderTables by living row and button name, and registers the
 * typed columns.
 */
#include "app/modules/dinosaur/DisplayDinosaurBox2ButtonTable.h"

#include "app/modules/dinosaur/DinosaurTableRows.h"
#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void DisplayDinosaurBox2ButtonTable::initData() {
    // Needs `targetid` and `buttontype` filled in first, and an earlier load cleared by BeginInit,
    // since the row already filed wins.
    fileBinderRow(BinderTables, *this, buttontype, "目标：{0}，检测到重复的buttontype字段：{1}");
}

void DisplayDinosaurBox2ButtonTable::registerRecord() {
    using Self = DisplayDinosaurBox2ButtonTable;
    engine::TypeRegistry::instance()
        .record<Self>("DisplayDinosaurBox2ButtonTable")
        .field("id", &Self::id)
        .field("targetid", &Self::targetid)
        .field("buttontype", &Self::buttontype);
}

}  // namespace Com::Ostrel::App
