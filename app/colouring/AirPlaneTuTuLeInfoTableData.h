#pragma once
// The aeroplane pages' row: the parts that take the colours and those shown after the capture.
#include <string>
#include <vector>

#include "app/colouring/TuTuLeInfoRecord.h"

namespace Com::Ostrel::App {

class AirPlaneTuTuLeInfoTableData : public TuTuLeInfoRecord {
public:
    inline static std::vector<std::string> fieldarr{"id",          "name",      "model_prefab_name", "chineseName",
                                                    "model_pos",   "model_rotation", "model_scale", "models_Te",
                                                    "models_Open", "bodys",     "introductionClip"};
    std::string models_Te;
    std::string models_Open;
    static void registerRecord();
};

}  // namespace Com::Ostrel::App
