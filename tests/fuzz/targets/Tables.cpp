// Tables from outside as the resource manager receives them: XML tables read into the catalog
// (asset table, menus, content groups, display infos and their views) and the resource
// binders; JSON tables read into their trees and written back.
#include <exception>

#include "clientframe/resources/AppResources.h"
#include "clientframe/table/JsonHandle.h"
#include "engine/core/SceneObject.h"
#include "engine/runtime/Engine.h"
#include "logicframe/binder/ResourceBinderTable.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/TableData.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

using namespace Com::Ostrel;

// The resource manager of the fuzz runs: the tables it receives, nothing else.
class FuzzResources : public OstrelClientFrame::AppResources {
public:
    void InitResources() override {}
    std::string getUIconPath(const std::string& t) override { return t; }
    std::string getUIPrefabPath(const std::string& t) override { return t; }
    std::string getModelPrefabPath(const std::string& t) override { return t; }
};

FuzzResources& resources() {
    fuzz::engine();
    static FuzzResources* made = engine::SceneObject::create("FuzzResources")->addComponent<FuzzResources>();
    return *made;
}

}  // namespace

OSTREL_FUZZ_TARGET("xml-table") {
    FuzzResources& res = resources();
    const std::string text = fuzz::text(input);
    // The same table under each name the catalog and the binders read.
    for (const char* name : {"artresmanager", "menu", "contentgroup", "displayinfo_fuzz", "resourcebinder"}) {
        res.XmlDataLoadOver(text, name);
    }
    WebARLogicFrame::TableData::Instance().initTableData();
    WebARLogicFrame::AppData::InitData();
    try {
        OstrelClientFrame::TableResourcesHandler::createtablehashforxml<WebARLogicFrame::ResourceBinderTable>(
            "resourcebinder", "name", "name", WebARLogicFrame::ResourceBinderTable::ResourceBinderTables);
    } catch (const std::exception&) {
        // What the binders' own guard logs.
    }
    WebARLogicFrame::ResourceBinderTable::ResourceBinderTables.reset();
    WebARLogicFrame::TableData::ResetForRun();
    res.xmlhash.clear();
    res.ResManagerTablehash.reset();
}

OSTREL_FUZZ_TARGET("json-table") {
    FuzzResources& res = resources();
    const std::string text = fuzz::text(input);
    res.JsonDataLoadOver(text, "fuzz");
    if (res.jsonhash.contains("fuzz")) {
        const OstrelClientFrame::DynValue& table = res.jsonhash.at("fuzz");
        try {  // a value that is no table is refused with JsonTableError, as its callers expect
            for (int type : {0, 1}) (void)OstrelClientFrame::JsonHandle::Hashtabletojson(table, type);
        } catch (const OstrelClientFrame::JsonTableError&) {
        }
        (void)OstrelClientFrame::JsonHandle::getstrlist(table, {"a", "0", "name"});
    }
    (void)OstrelClientFrame::JsonHandle::ClearExtraJson(text);
    res.jsonhash.clear();
}
