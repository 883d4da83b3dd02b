#pragma once
// A row of the bones boxes' table "dinosaurbox1", one a dinosaur, keyed by "id" (also the key
// of its trigger points' narrations in "dinosaurvoice"). The trigger point columns ("headpos",
// "legpos", "tailpos", "armpos", "leftpos", "toothpos", each "x,y,z" in the box's space) are
// free-text columns: the ones a row has become its TriggerPoints, in that order.
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class DisplayDinosaurBox1Table {
public:
    inline static std::vector<std::string> fieldarr{"name", "modelname", "bonesname", "image", "introtxt", "soundname", "type"};
    inline static std::vector<std::string> stringfieldarr{"headpos", "legpos", "tailpos", "armpos", "leftpos", "toothpos"};

    std::int32_t id = 0;
    // The target key (the name of the box's recognised picture).
    std::string name;
    // The template of the dinosaur's body model that the opening shows.
    std::string modelname;
    // Read with the row, used by nothing.
    std::string bonesname;
    // The stem of the bones picture: the image image + "BonesTexture".
    std::string image;
    // The opening narration and its caption.
    std::string introtxt;
    std::string soundname;
    // The box layout: 2 the second ("DinosaurBox1_02"), anything else the first.
    std::int32_t type = 0;
    // The free-text columns the row has.
    engine::OrderedMap<std::string, std::string> stringParamDic;
    // Trigger point name to its position in the box.
    engine::OrderedMap<std::string, glm::vec3> TriggerPoints;

    // Reads every free-text column as a vector into TriggerPoints.
    void initData();

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
