/*
 * Registers the display row as a record in the engine's type registry, pairing sixteen column
 * names with the members that hold them. The names are the same, in the same order, as those in
 * the row's fieldarr.
 */
#include "app/modules/skyrili/DisplayLookSkyRiliDataTable.h"

#include "engine/core/TypeRegistry.h"

namespace Com::Ostrel::App {

void DisplayLookSkyRiliDataTable::registerRecord() {
    using Self = DisplayLookSkyRiliDataTable;
    // A new member is not part of the record until it has its own field entry here.
    engine::TypeRegistry::instance()
        .record<Self>("DisplayLookSkyRiliDataTable")
        .field("id", &Self::id)
        .field("name", &Self::name)
        .field("tname", &Self::tname)
        .field("modelname", &Self::modelname)
        .field("bgmsound", &Self::bgmsound)
        .field("title", &Self::title)
        .field("profiletext", &Self::profiletext)
        .field("profilesound", &Self::profilesound)
        .field("flytext", &Self::flytext)
        .field("flysound", &Self::flysound)
        .field("historytext", &Self::historytext)
        .field("historysound", &Self::historysound)
        .field("hinttext", &Self::hinttext)
        .field("introbuttonicon", &Self::introbuttonicon)
        .field("isInteract", &Self::isInteract)
        .field("interactsound", &Self::interactsound);
}

}  // namespace Com::Ostrel::App
