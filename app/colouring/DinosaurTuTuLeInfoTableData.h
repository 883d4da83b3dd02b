#pragma once
// The dinosaur pages' row: the parts that take the colours.
#include <string>
#include <vector>

#include "app/colouring/TuTuLeInfoRecord.h"

namespace Com::Ostrel::App {

class DinosaurTuTuLeInfoTableData : public TuTuLeInfoRecord {
public:
    inline static std::vector<std::string> fieldarr{"id",          "name",        "model_prefab_name", "chineseName",
                                                    "model_pos",   "model_rotation", "model_scale",    "models_Te",
                                                    "bodys",       "introductionClip"};
    std::string models_Te;
    static void registerRecord();
};

}  // namespace Com::Ostrel::App
