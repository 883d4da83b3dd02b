#pragma once
// A row of the season cards' table "seasoninfo", keyed by "id": the card's target name, its
// model and its placement, and what its window shows (two content pictures with their
// narrations and the poem picture).
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::App {

class SeasonInfoTable {
public:
    inline static std::vector<std::string> fieldarr{
        "moduleid",       "index", "name",           "info",       "modelprefabname", "uiprefabname",    "contentuinamea",
        "audioa",         "contentuinameb", "audiob", "poemuiname", "modelworldpos",   "modelworldscale", "modelworldangle"};
    std::int32_t id = 0;
    // Read with the row, used by nothing.
    std::int32_t moduleid = 0;
    std::int32_t index = 0;
    std::string info;
    std::string uiprefabname;
    // The target name of the card.
    std::string name;
    // The object template of the model.
    std::string modelprefabname;
    // The first content picture and its narration; the second, its narration and the poem.
    std::string contentuinamea;
    std::string audioa;
    std::string contentuinameb;
    std::string audiob;
    std::string poemuiname;
    // Local position of the model root (column "modelworldpos").
    glm::vec3 modelPos{0.0f};
    // Uniform local scale of the model root's first child.
    float modelworldscale = 1.0f;
    // Euler angles of the model root in degrees (column "modelworldangle").
    glm::vec3 modelAngle{0.0f};

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
