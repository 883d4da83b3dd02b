#pragma once
// The ocean pages' row: the one part that takes the colours.
#include <string>
#include <vector>

#include "app/colouring/TuTuLeInfoRecord.h"

namespace Com::Ostrel::App {

class OceanTuTuLeInfoTableData : public TuTuLeInfoRecord {
public:
    inline static std::vector<std::string> fieldarr{"id",          "name",        "model_prefab_name", "chineseName",
                                                    "model_pos",   "model_rotation", "model_scale",    "model_Te",
                                                    "bodys",       "introductionClip"};
    std::string model_Te;
    static void registerRecord();
};

}  // namespace Com::Ostrel::App
