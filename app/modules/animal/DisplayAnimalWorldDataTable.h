#pragma once
// A row of an animal card's display table (tables whose names begin with
// "displayanimalworlddata_"), keyed by the target name. A cell that begins with "_" is a
// suffix to the row's tname (DisplayAnimalWorldData reads it so).
#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::App {

class DisplayAnimalWorldDataTable {
public:
    inline static std::vector<std::string> fieldarr{"id",         "name",       "tname",       "modelname", "titleicon",
                                                    "bionicicon", "titlesound", "bionicsound", "callsound"};
    // Also the id of the card's placement row.
    std::int32_t id = 0;
    // The target name of the card.
    std::string name;
    // The name stem the "_" cells are read against.
    std::string tname;
    // The object template of the model.
    std::string modelname;
    // Pictures and narrations of the two states of the card's window: the animal ("title") and
    // its bionic counterpart.
    std::string titleicon;
    std::string bionicicon;
    std::string titlesound;
    std::string bionicsound;
    // The animal's call; read with the row, played by nothing.
    std::string callsound;

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
