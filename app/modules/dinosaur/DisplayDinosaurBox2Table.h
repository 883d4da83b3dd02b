#pragma once
// A row of the living boxes' table "dinosaurbox2", one a dinosaur, keyed by "id" (also the key
// of its action buttons in "dinosaurbox2button"). The placement columns of the model's anchor
// ("modelpos", "modelrotate" in degrees, "modelscale", each "x,y,z") are free-text columns: the
// ones a row has become its modelTransformInfo.
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox2Table {
public:
    inline static std::vector<std::string> fieldarr{"name", "modelname", "landname", "controllername", "introtxt", "soundname"};
    inline static std::vector<std::string> stringfieldarr{"modelpos", "modelrotate", "modelscale"};

    std::int32_t id = 0;
    // The target key.
    std::string name;
    // The templates of the dinosaur and of its land.
    std::string modelname;
    std::string landname;
    // The class name of the box's behaviour (DisplayDinosaurBox2BWL, ...JL, ...SJL, ...WL).
    std::string controllername;
    // The opening narration and its caption.
    std::string introtxt;
    std::string soundname;
    engine::OrderedMap<std::string, std::string> stringParamDic;
    engine::OrderedMap<std::string, glm::vec3> modelTransformInfo;

    // Reads every free-text column as a vector into modelTransformInfo.
    void initData();

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
