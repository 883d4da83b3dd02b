/*
 * Fills the catalog dictionaries from loaded XML tables and empties them again. The asset table is
 * built into the resource manager's dictionary, while menus, content groups and display infos go
 * into this object's own. CheckRichText works apart from those tables and looks only at the
 * resource manager's texts. ResetForRun empties the table set together with the static state that
 * other catalog classes keep.
 */
#include "logicframe/catalog/TableData.h"

#include <exception>

#include "clientframe/resources/AppResources.h"
#include "clientframe/resources/ResManagerTable.h"
#include "engine/core/Log.h"
#include "logicframe/catalog/AppData.h"
#include "logicframe/catalog/DisplayInfo.h"
#include "logicframe/catalog/MenuData.h"

namespace Com::Ostrel::WebARLogicFrame {

using OstrelClientFrame::AppResources;
using OstrelClientFrame::ResManagerTable;

TableData& TableData::Instance() {
    static TableData instance;
    return instance;
}

namespace {
void logStructureError(const std::exception& e) { engine::Log::Error("装载表数据出错，检查XML数据表结构存在问题{0}", e.what()); }
}  // namespace

void TableData::initTableData() {
    // The asset table has its own guard: a bad asset table must not end the start-up.
    try {
        // Used when there is no resource manager: the build still runs, and its result goes away
        // with this block.
        std::optional<OstrelClientFrame::StringRecordDictionary<ResManagerTable>> none;
        AppResources* resources = AppResources::Instance.get();
        createtablehashforxml<ResManagerTable>("artresmanager", "name", "name",
                                               resources ? resources->ResManagerTablehash : none);
    } catch (const std::exception& e) {
        logStructureError(e);
    }
    // These three share one guard. If "contentgroup" throws, the menus already built stay and the
    // display infos are not attempted, and initTableData still returns normally to its caller.
    try {
        createtablehashforxml<MenuTable>("menu", "id", "id", MenuTablehash);
        createtablehashforxml<ContentGroupTable>("contentgroup", "id", "id", ContentGroupTablehash);
        createtablehashforxmlfromprefix<DisplayinfoTable>("displayinfo_", "id", "id", DisplayinfoTablehash);
    } catch (const std::exception& e) {
        logStructureError(e);
    }
}

std::string TableData::CheckRichText(const std::string& displaychar) {
    if (displaychar.empty() || displaychar.front() != '#') return displaychar;
    AppResources* resources = AppResources::Instance.get();
    if (!resources) return displaychar;
    const std::size_t start = displaychar.find_first_not_of('#');
    // For "##intro" start is 2 and the name is "intro". A text of "#" alone gives npos, which
    // substr would reject with an exception, so the empty name is looked up instead.
    const std::string name = start == std::string::npos ? std::string() : displaychar.substr(start);
    if (const std::string* text = resources->texthash.get(name)) return *text;
    return displaychar;
}

void TableData::ResetForRun() {
    TableData& t = Instance();
    t.MenuTablehash.reset();
    t.ContentGroupTablehash.reset();
    t.DisplayinfoTablehash.reset();
    // The statics below belong to classes, not to this instance, so resetting the three
    // dictionaries above would leave them filled.
    tablehash.clear();
    DisplayinfoTable::idsForGroup.clear();
    DisplayinfoTable::BinderNameTable.clear();
    DisplayInfo::displayInfos.clear();
    DisplayInfo::NowDisplayInfoDic.clear();
    MenuData::MenuDataDic.clear();
    MenuData::MenuDatas.clear();
    AppData::Instance.reset();
}

}  // namespace Com::Ostrel::WebARLogicFrame
