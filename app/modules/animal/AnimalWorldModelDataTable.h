#pragma once
// A row of an animal card's placement table (tables whose names begin with
// "animalworldmodeldata_"), keyed by "id", the id of the card's display row.
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::App {

class AnimalWorldModelDataTable {
public:
    inline static std::vector<std::string> fieldarr{"id", "targetid", "modelpos", "modelscale", "modelangle"};
    std::int32_t id = 0;
    // Read with the row, used by nothing.
    std::int32_t targetid = 0;
    // Local position of the model root (column "modelpos", "x,y,z").
    glm::vec3 modelPos{0.0f};
    // Uniform local scale of the model root's first child.
    float modelscale = 1.0f;
    // Euler angles of the model root in degrees (column "modelangle", "x,y,z").
    glm::vec3 modelAngle{0.0f};

    // The two vector columns, parsed as "x,y" or "x,y,z".
    std::string modelpos() const;
    void modelpos(std::string cell);
    std::string modelangle() const;
    void modelangle(std::string cell);

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
