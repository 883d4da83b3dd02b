#pragma once
// A row of "dinosaurvoice": the narration of one trigger point of one bones box, keyed by
// "id". `targetid` is the bones row's id, `pos` the trigger point's name; the free-text
// columns "soundname" (the narration), "animatorstate" and "message" (its caption) go to
// stringParamDic. Each row is filed in BinderTables under its bones row and point; the first
// row of a pair wins, a second is logged as "目标：{0}，检测到重复的pos字段：{1}".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class DisplayDinosaurVoiceTable {
public:
    inline static std::vector<std::string> fieldarr{"targetid", "pos"};
    inline static std::vector<std::string> stringfieldarr{"soundname", "animatorstate", "message"};

    // Bones row id to trigger point name to its row (a copy, as filed).
    inline static engine::OrderedMap<std::int32_t, engine::OrderedMap<std::string, DisplayDinosaurVoiceTable>> BinderTables;

    std::int32_t id = 0;
    std::int32_t targetid = 0;
    std::string pos;
    engine::OrderedMap<std::string, std::string> stringParamDic;

    // Files the row in BinderTables.
    void initData();
    // Before each build of the table: BinderTables starts empty.
    static void BeginInit() { BinderTables.clear(); }

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
