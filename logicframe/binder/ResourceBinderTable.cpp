/*
 * Converts the list columns of a binder row between cell text and name lists, and registers the
 * record so that its columns can be filled by name. Splitting and joining are shared with
 * DisplayinfoTable, so both tables follow the same cell rules.
 */
#include "logicframe/binder/ResourceBinderTable.h"

#include "engine/core/TypeRegistry.h"
#include "logicframe/catalog/DisplayinfoTable.h"

namespace Com::Ostrel::WebARLogicFrame {

// An absent list and a list of one empty name both read back as an empty string, so the text alone
// cannot tell them apart.
std::string ResourceBinderTable::respack() const { return DisplayinfoTable::joinCell(respacks); }
void ResourceBinderTable::respack(std::string cell) { respacks = DisplayinfoTable::splitCell(cell); }
std::string ResourceBinderTable::xml() const { return DisplayinfoTable::joinCell(xmls); }
void ResourceBinderTable::xml(std::string cell) { xmls = DisplayinfoTable::splitCell(cell); }
std::string ResourceBinderTable::json() const { return DisplayinfoTable::joinCell(jsons); }
void ResourceBinderTable::json(std::string cell) { jsons = DisplayinfoTable::splitCell(cell); }
std::string ResourceBinderTable::txt() const { return DisplayinfoTable::joinCell(txts); }
void ResourceBinderTable::txt(std::string cell) { txts = DisplayinfoTable::splitCell(cell); }

void ResourceBinderTable::registerRecord() {
    using R = ResourceBinderTable;
    using Get = std::string (R::*)() const;
    using Set = void (R::*)(std::string);
    // The casts pick the getter or the setter, since both overloads share one name and its address
    // alone would be ambiguous.
    engine::TypeRegistry::instance()
        .record<R>("ResourceBinderTable")
        .field("name", &R::name)
        .property("respack", static_cast<Get>(&R::respack), static_cast<Set>(&R::respack))
        .property("xml", static_cast<Get>(&R::xml), static_cast<Set>(&R::xml))
        .property("json", static_cast<Get>(&R::json), static_cast<Set>(&R::json))
        .property("txt", static_cast<Get>(&R::txt), static_cast<Set>(&R::txt));
}

}  // namespace Com::Ostrel::WebARLogicFrame
