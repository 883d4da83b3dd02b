#pragma once
// A row of "dinosaurbox2button": one action button of one living box, keyed by "id".
// `targetid` is the living row's id, `buttontype` the strip button it binds ("AnimButton1",
// "AnimButton2" or "AnimButton3"); the free-text columns "textname" (the button's picture) and
// "typename" (the behaviour's action it runs) go to stringParamDic. Each row is filed in
// BinderTables under its living row and button; the first row of a pair wins, a second is
// logged as "目标：{0}，检测到重复的buttontype字段：{1}".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2ButtonTable {
public:
    inline static std::vector<std::string> fieldarr{"targetid", "buttontype"};
    inline static std::vector<std::string> stringfieldarr{"textname", "typename"};

    // Living row id to button name to its row (a copy, as filed).
    inline static engine::OrderedMap<std::int32_t, engine::OrderedMap<std::string, DisplayDinosaurBox2ButtonTable>> BinderTables;

    std::int32_t id = 0;
    std::int32_t targetid = 0;
    std::string buttontype;
    engine::OrderedMap<std::string, std::string> stringParamDic;

    void initData();
    static void BeginInit() { BinderTables.clear(); }

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
