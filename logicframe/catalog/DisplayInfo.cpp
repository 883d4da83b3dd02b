/*
 * Builds the list of display-info views and the lookup by target name, and answers each view's
 * properties from the catalog. A view holds just an id, so its getters go through table() and
 * follow a rebuilt catalog. InitDisplayInfo has to run again for new ids to get views.
 */
#include "logicframe/catalog/DisplayInfo.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "logicframe/catalog/TableData.h"

namespace Com::Ostrel::WebARLogicFrame {

void DisplayInfo::InitDisplayInfo() {
    // Cleared before the table check, so a catalog without display infos leaves both empty instead
    // of stale.
    displayInfos.clear();
    NowDisplayInfoDic.clear();
    const auto& infos = TableData::Instance().DisplayinfoTablehash;
    if (!infos) return;
    std::vector<std::int32_t> ids;
    ids.reserve(infos->size());
    for (const auto& entry : *infos) ids.push_back(entry.first);
    // Sorting also decides which view wins a shared name: if ids 3 and 7 have the same one, both
    // are listed, but the name leads to 3.
    std::sort(ids.begin(), ids.end());
    displayInfos.reserve(ids.size());
    for (std::int32_t infoId : ids) {
        auto view = std::make_shared<DisplayInfo>(infoId);
        displayInfos.push_back(view);
        const std::string targetName = infos->at(infoId)->name;
        if (NowDisplayInfoDic.contains(targetName)) {
            engine::Log::Error("检测到重复的{0}", targetName);
        } else {
            NowDisplayInfoDic.insert_or_assign(targetName, view);
        }
    }
}

std::shared_ptr<DisplayinfoTable> DisplayInfo::table() const {
    const auto& infos = TableData::Instance().DisplayinfoTablehash;
    if (!infos) return nullptr;
    // An id that has left the table gives nullptr, which the getters below turn into a default
    // value.
    const auto* row = infos->get(id);
    return row ? *row : nullptr;
}

// Returns a copy of the member, or Type{} without a record: 0, an empty string or vector, or an
// absent NameList.
#define OSTREL_DISPLAYINFO_GETTER(Type, getter, member) \
    Type DisplayInfo::getter() const {                  \
        auto t = table();                               \
        return t ? t->member : Type{};                  \
    }

OSTREL_DISPLAYINFO_GETTER(std::int32_t, group, group)
OSTREL_DISPLAYINFO_GETTER(std::int32_t, index, index)
OSTREL_DISPLAYINFO_GETTER(std::string, name, name)
OSTREL_DISPLAYINFO_GETTER(std::string, info, info)
OSTREL_DISPLAYINFO_GETTER(std::vector<std::string>, targetfiles, Targetfiles)
OSTREL_DISPLAYINFO_GETTER(std::string, type, type)
OSTREL_DISPLAYINFO_GETTER(std::int32_t, productId, productId)
OSTREL_DISPLAYINFO_GETTER(std::string, productName, productName)
OSTREL_DISPLAYINFO_GETTER(DisplayInfo::NameList, binderRespacks, BinderRespack)
OSTREL_DISPLAYINFO_GETTER(DisplayInfo::NameList, binderXmls, BinderXml)
OSTREL_DISPLAYINFO_GETTER(DisplayInfo::NameList, binderTxts, BinderTxt)
OSTREL_DISPLAYINFO_GETTER(DisplayInfo::NameList, binderJsons, BinderJson)

#undef OSTREL_DISPLAYINFO_GETTER

}  // namespace Com::Ostrel::WebARLogicFrame
