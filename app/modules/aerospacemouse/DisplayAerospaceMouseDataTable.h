#pragma once
// A row of the mouse pad's display table "displayAerospaceMousedata", keyed by the target
// name: the model shown for that picture (its template name as written, no "_" rule).
#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::App {

class DisplayAerospaceMouseDataTable {
public:
    inline static std::vector<std::string> fieldarr{"id", "name", "modelname"};
    // Also the id of the picture's placement row.
    std::int32_t id = 0;
    std::string name;
    std::string modelname;

    static void registerRecord();
};

}  // namespace Com::Ostrel::App
